/*
 * Stands in for a stream's buffer: xsputn forwards the bytes to the real one and counts newlines,
 * and a successful sync marks the lines so far as delivered. After the first failure forwarding
 * stops and counting goes on.
 */
#include "output_counter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/err.h"

namespace {

bool standardOutputClosed = false;

}  // namespace

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open returns the lowest free descriptor, normally fd itself since the lower ones are already
    // filled; dup2 covers any other case.
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
    if (fd == 1) standardOutputClosed = true;
  }
}

OutputCounter::OutputCounter(std::ostream& stream)
    : stream_(stream), target_(stream.rdbuf(this)) {}

OutputCounter::~OutputCounter() {
  sync();
  stream_.rdbuf(target_);
}

void OutputCounter::fail(int error, long long firstLost) {
  if (failed_) return;
  failed_ = true;
  util::err << "qorhost: cannot write to standard output: " << std::strerror(error)
            << "; the model's lines from line " << firstLost << " on are lost\n"
            << Qt::flush;
}

OutputCounter::int_type OutputCounter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize OutputCounter::xsputn(const char* s, std::streamsize n) {
  if (before_) before_();
  if (standardOutputClosed) {
    fail(EBADF, lines_ + 1);
  } else if (!failed_) {
    errno = 0;
    // What the stream buffer held since the last sync may be lost with these bytes.
    if (target_->sputn(s, n) != n) fail(errno != 0 ? errno : EIO, delivered_ + 1);
  }
  lines_ += std::count(s, s + n, '\n');
  // Claims all bytes even after a failure, since a smaller count would set the stream's badbit and
  // stop later output from being counted.
  return n;
}

int OutputCounter::sync() {
  if (!failed_ && !standardOutputClosed) {
    errno = 0;
    if (target_->pubsync() != 0)
      fail(errno != 0 ? errno : EIO, delivered_ + 1);
    else
      delivered_ = lines_;
  }
  return 0;
}
