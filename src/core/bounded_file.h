#pragma once
// Reading a file that a user named, with the checks that keep a wrong name from
// hanging or exhausting the run: the one way every program of the project opens the
// files it reads.
//
// Only a regular file is read: a FIFO would block the open until some program writes
// to it, a device such as /dev/zero never ends, and a directory holds no text. The name
// is looked at before it is opened and the open file again after, and the open itself
// never waits (O_NONBLOCK), so no call here blocks on a FIFO swapped in meanwhile.
// Each kind of file has a size bound, stated where it is used; a file that grows past
// it while being read is refused as well.
//
// Threading: a BoundedInput belongs to one thread; the functions are reentrant.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace core {

struct FileCheck {
  enum Outcome { Read, CannotOpen, NotRegular, TooLarge, CannotRead };
  Outcome outcome = CannotOpen;
  // CannotOpen, CannotRead: the system's reason; NotRegular: what the file is
  // ("a directory", "a named pipe (FIFO)", ...); TooLarge: its size in bytes.
  std::string detail;
  std::uint64_t limit = 0;  // the size bound that applied, bytes

  explicit operator bool() const { return outcome == Read; }
  // The reason in words that follow the file's name: "is a directory, not a regular
  // file", "is 20971520 bytes, more than the limit of 16 MiB", ...
  std::string problem() const;
};

// A size bound in words: "16 MiB", "4 GiB", "1000 bytes".
std::string sizeText(std::uint64_t bytes);

struct FileBytes : FileCheck {
  std::string bytes;  // Read: the whole content
};

// The whole of the regular file `path`, at most `limit` bytes.
FileBytes readBoundedFile(const std::string& path, std::uint64_t limit);

// A regular file opened as a stream of at most `limit` bytes. A read error sets the
// stream's badbit (errno holds the reason); at the limit the stream ends, and
// check() then says TooLarge if the file went on.
class BoundedInput {
 public:
  BoundedInput(const std::string& path, std::uint64_t limit);
  ~BoundedInput();
  BoundedInput(const BoundedInput&) = delete;
  BoundedInput& operator=(const BoundedInput&) = delete;

  // Read while the file is open and nothing went wrong; after the reading, whether
  // the whole file was read.
  FileCheck check() const;
  std::istream& stream() { return stream_; }

 private:
  class Buffer;
  FileCheck opened_;
  std::unique_ptr<Buffer> buffer_;
  std::istream stream_;
};

}  // namespace core
