/*
 * Opens a named file only if it is a regular one within a byte limit, then delivers it either
 * whole in a string or piecewise through an istream. Both ways start in openChecked, which hands
 * back a descriptor that the caller must close, or -1 with the reason in a FileCheck. The
 * whole-file reader loops over read until the end or one byte past the limit. The stream reads on
 * demand through a private stream buffer that owns the descriptor and records errors and overruns,
 * which check() later turns into an outcome.
 */
#include "core/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>
#include <system_error>

namespace core {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// The limit is inclusive: a file of exactly `limit` bytes passes.
FileCheck checked(const struct stat& st, std::uint64_t limit) {
  FileCheck f;
  f.limit = limit;
  f.outcome = FileCheck::Read;
  if (!S_ISREG(st.st_mode)) {
    f.outcome = FileCheck::NotRegular;
    f.detail = kindOf(st.st_mode);
  } else if (static_cast<std::uint64_t>(st.st_size) > limit) {
    f.outcome = FileCheck::TooLarge;
    f.detail = std::to_string(static_cast<long long>(st.st_size));
  }
  return f;
}

FileCheck failure(FileCheck::Outcome outcome, int error, std::uint64_t limit) {
  FileCheck f;
  f.outcome = outcome;
  f.detail = std::strerror(error);
  f.limit = limit;
  return f;
}

// Opens `path` when it is a regular file within `limit`; fd -1 otherwise.
int openChecked(const std::string& path, std::uint64_t limit, FileCheck& result,
                std::uint64_t& size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    result = failure(FileCheck::CannotOpen, errno, limit);
    return -1;
  }
  if (result = checked(st, limit); !result) return -1;
  // O_NOCTTY keeps a terminal swapped in meanwhile from becoming the controlling one, and
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result = failure(FileCheck::CannotOpen, errno, limit);
    return -1;
  }
  // fstat describes the file actually opened, whatever the name refers to by now, so its verdict
  // and size replace those of the first look.
  if (::fstat(fd, &st) != 0)
    result = failure(FileCheck::CannotRead, errno, limit);
  else
    result = checked(st, limit);
  if (!result) {
    ::close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

// read(2) without EINTR; -1 with errno on an error.
ssize_t readSome(int fd, char* to, std::size_t room) {
  for (;;) {
    const ssize_t n = ::read(fd, to, room);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

std::string sizeText(std::uint64_t bytes) {
  // Only exact multiples get the larger unit, so no rounding hides a byte: 1536 MiB stays "1536
  // MiB", and 1048577 prints as "1048577 bytes".
  if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string FileCheck::problem() const {
  switch (outcome) {
    case Read: return std::string();
    case CannotOpen: return "cannot be opened: " + detail;
    case NotRegular: return "is " + detail + ", not a regular file";
    case TooLarge: return "is " + detail + " bytes, more than the limit of " + sizeText(limit);
    case CannotRead: return "cannot be read: " + detail;
  }
  return std::string();
}

FileBytes readBoundedFile(const std::string& path, std::uint64_t limit) {
  FileBytes f;
  std::uint64_t size = 0;
  const int fd = openChecked(path, limit, f, size);
  if (fd < 0) return f;
  // One byte more than the limit, to notice a file that grew past it meanwhile.
  f.bytes.resize(static_cast<std::size_t>(std::min(size, limit) + 1));
  std::uint64_t got = 0;
  for (;;) {
    // A full buffer must grow before the next read, since a read with no room returns 0 and would
    // pass for the end of the file. With size 10 and limit 100 the buffer goes 11, 23, 47, 95,
    // 101.
    if (got == f.bytes.size()) {
      if (got > limit) break;
      f.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(2 * got + 1, limit + 1)));
    }
    const ssize_t n = readSome(fd, f.bytes.data() + got, f.bytes.size() - got);
    if (n < 0) {
      static_cast<FileCheck&>(f) = failure(FileCheck::CannotRead, errno, limit);
      break;
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  // A read error keeps its own outcome, as `f` is then already false.
  if (f && got > limit) {
    f.outcome = FileCheck::TooLarge;
    f.detail = "at least " + std::to_string(got);
  }
  if (f)
    f.bytes.resize(static_cast<std::size_t>(got));
  else
    f.bytes.clear();
  return f;
}

class BoundedInput::Buffer : public std::streambuf {
 public:
  Buffer(int fd, std::uint64_t limit) : fd_(fd), limit_(limit) {}
  ~Buffer() override { ::close(fd_); }
  bool overLimit = false;
  int error = 0;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Once ended, the buffer stays ended: later calls do not touch the descriptor again.
    if (done_) return traits_type::eof();
    // taken_ never exceeds limit_, so the subtraction cannot wrap. With a limit of 100000 and full
    // reads, the room is 65536, then 34464, then 0.
    const std::uint64_t room = std::min<std::uint64_t>(sizeof text_, limit_ - taken_);
    if (room == 0) {
      // At the limit: the stream ends here; one byte more says whether the file did.
      char probe;
      const ssize_t n = readSome(fd_, &probe, 1);
      overLimit = n > 0;
      done_ = true;
      return traits_type::eof();
    }
    const ssize_t n = readSome(fd_, text_, static_cast<std::size_t>(room));
    if (n < 0) {
      error = errno;
      done_ = true;
      // The stream turns this into badbit, as a file buffer's read error.
      throw std::system_error(error, std::generic_category(), "read");
    }
    if (n == 0) {
      done_ = true;
      return traits_type::eof();
    }
    taken_ += static_cast<std::uint64_t>(n);
    setg(text_, text_, text_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int fd_;
  std::uint64_t limit_, taken_ = 0;
  bool done_ = false;
  char text_[1 << 16];
};

BoundedInput::BoundedInput(const std::string& path, std::uint64_t limit) : stream_(nullptr) {
  std::uint64_t size = 0;
  const int fd = openChecked(path, limit, opened_, size);
  if (fd < 0) {
    stream_.setstate(std::ios_base::badbit);
    return;
  }
  buffer_ = std::make_unique<Buffer>(fd, limit);
  // Setting the buffer also clears the badbit that the stream has carried since it was constructed
  // on a null one.
  stream_.rdbuf(buffer_.get());
}

// Defined here because deleting buffer_ needs the complete Buffer type, which the header only
// declares.
BoundedInput::~BoundedInput() = default;

FileCheck BoundedInput::check() const {
  if (!opened_ || !buffer_) return opened_;
  if (buffer_->error) return failure(FileCheck::CannotRead, buffer_->error, opened_.limit);
  // Set only once a reader asks for more after the last permitted byte, so the stream must be read
  // to its end before this result counts.
  if (buffer_->overLimit) {
    FileCheck f = opened_;
    f.outcome = FileCheck::TooLarge;
    f.detail = "more than " + std::to_string(opened_.limit);
    return f;
  }
  return opened_;
}

}  // namespace core
