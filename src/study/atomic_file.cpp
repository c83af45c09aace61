/*
 * Carries text through a stdio stream on a hidden sibling file to its final name. The constructor
 * opens the stream, write() appends to it, and commit() runs finish() before the rename. Two
 * members hold the state: file_ is set while the stream is open, and temporary_ is non-empty while
 * there is a name to remove, which is what fail() and the destructor go by.
 * removeLeftTemporaries() needs no object: it reads the process id back out of names built as the
 * constructor builds them.
 */
#include "study/atomic_file.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "study/messages.h"

namespace study {

namespace {

std::atomic<unsigned> temporaries{0};

const char* const kTemporaryMark = ".tmp-";

// Ten digits hold any 32-bit number and keep std::stoull below from overflowing.
bool allDigits(std::string_view s) {
  return !s.empty() && s.size() <= 10 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process id of a temporary file's name ".NAME.tmp-PID-N"; 0 for any other name.
pid_t temporaryOwner(std::string_view name) {
  // The last mark counts, since NAME may contain one itself. In ".a.csv.tmp-12-3" the rest is
  // "12-3", which gives process 12.
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return 0;
  const std::string_view rest = name.substr(mark + std::strlen(kTemporaryMark));
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) ||
      !allDigits(rest.substr(dash + 1)))
    return 0;
  const unsigned long long pid = std::stoull(std::string(rest.substr(0, dash)));
  return pid > 0 && pid <= static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())
             ? static_cast<pid_t>(pid)
             : 0;
}

// Signal 0 delivers nothing and just tests for the process; EPERM means that it exists but belongs
// to another user.
bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  const std::size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  // Kept in the target's directory because rename() cannot cross file systems.
  temporary_ = dir + "." + name + kTemporaryMark + std::to_string(getpid()) + "-" +
               std::to_string(temporaries.fetch_add(1));
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (!file_) fail("cannot be written", errno);
}

AtomicFile::~AtomicFile() {
  if (file_) std::fclose(file_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

// `error` is errno copied at the call, before fclose and remove can change it; 0 leaves the reason
// out.
void AtomicFile::fail(const std::string& what, int error) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  std::remove(temporary_.c_str());
  temporary_.clear();
  throw StudyError(path_ + ": " + what + (error ? ": " + std::string(std::strerror(error)) : ""));
}

void AtomicFile::write(std::string_view text) {
  if (!file_) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail("writing failed", errno);
}

void AtomicFile::finish() {
  if (finished_) return;
  if (!file_) fail("writing failed", 0);
  if (std::fflush(file_) != 0) fail("writing failed", errno);
  // fsync sees what the kernel has, so the stdio buffer must be flushed first.
  if (fsync(fileno(file_)) != 0) fail("writing failed", errno);
  const int closed = std::fclose(file_);
  // Cleared before the check, or fail() would close the stream a second time.
  file_ = nullptr;
  if (closed != 0) fail("writing failed", errno);
  finished_ = true;
}

void AtomicFile::commit() {
  finish();
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot be renamed into place", errno);
  // An empty name tells the destructor that nothing is left to remove.
  temporary_.clear();
}

std::size_t removeLeftTemporaries(const std::string& dir) {
  namespace fs = std::filesystem;
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t owner = temporaryOwner(it->path().filename().string());
    std::error_code kind;
    // is_regular_file follows links, hence the separate test for a symlink.
    if (owner == 0 || !it->is_regular_file(kind) || it->is_symlink(kind) || running(owner))
      continue;
    std::error_code gone;
    if (fs::remove(it->path(), gone)) ++removed;
  }
  return removed;
}

void writeFileAtomically(const std::string& path, std::string_view text) {
  AtomicFile f(path);
  f.write(text);
  f.commit();
}

}  // namespace study
