#pragma once
// Output files that appear whole or not at all: written under a temporary name beside
// their final one, flushed to the disk, then renamed over it. A failure (a full disk, a
// vanished directory) removes the temporary file and throws, leaving whatever was at
// the final name before, so no finished file is lost or cut.
//
// Threading: an AtomicFile belongs to one thread; distinct ones may be written at once
// (their temporary names differ by process and object).

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace study {

class AtomicFile {
 public:
  // Opens the temporary file; throws StudyError naming `path` and the reason.
  explicit AtomicFile(std::string path);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view text);
  // Flushes and syncs the file, so that a write error (a full disk) is found before
  // anything is renamed; throws on any failure. Called by commit().
  void finish();
  // finish(), then renames the file to its final name; throws on any failure.
  void commit();
  // The temporary file's name, where a writer that needs a name (a PDF, an image)
  // writes before commit(); only after finish() or for a file written by name.
  const std::string& temporary() const { return temporary_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_, temporary_;
  std::FILE* file_ = nullptr;
  bool finished_ = false;
  [[noreturn]] void fail(const std::string& what, int error);
};

// Removes from `dir` what AtomicFiles of processes that no longer run left behind (a
// process killed while writing): the regular files named ".NAME.tmp-PID-N", as
// AtomicFile names its temporaries, whose PID is no running process of this machine.
// Anything else, and a temporary of a running process (which may still rename it),
// is left alone. Returns how many were removed; a directory that cannot be read has
// none. A process of another machine that shares the directory (a cluster's node)
// must have ended: call this only when nothing can still be writing there.
std::size_t removeLeftTemporaries(const std::string& dir);

// `text` as the whole of `path`, atomically.
void writeFileAtomically(const std::string& path, std::string_view text);

}  // namespace study
