/*
 * Stands in for a stream's buffer and splits what passes into lines. xsputn forwards the bytes to
 * the real buffer unless muted, failed or closed, and then hands them to watch in every case,
 * which counts lines and keeps the last analysis line. sync moves delivered_ up to lines_, so that
 * a later failure can name the first line that may be lost.
 */
#include "host/qorhost/output_tap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/err.h"

namespace {

// Far more than an analysis line's seven numbers; a longer line is something else
// and is not kept.
constexpr std::size_t kLongest = 1024;

bool standardOutputClosed = false;

// Takes "12" and "-3", but not "", "-" or "+3".
bool isWholeNumber(const std::string& field) {
  const std::size_t start = !field.empty() && field[0] == '-' ? 1 : 0;
  return field.size() > start &&
         std::all_of(field.begin() + start, field.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
    if (fd == 1) standardOutputClosed = true;
  }
}

// Six commas make seven fields, so n is 6 at the break: "4,2,3,0.1,0.9,0.2,2" passes. A seventh
// comma brings n to 7 and is refused before the array can overrun. Only the first three fields
// must be whole numbers; the others need only be non-empty.
bool isAnalysisLine(const std::string& line) {
  std::string fields[8];
  int n = 0;
  for (std::size_t from = 0;; ++n) {
    const std::size_t comma = line.find(',', from);
    if (n == 7) return false;
    fields[n] = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (n != 6) return false;
  for (int i = 0; i < 7; ++i)
    if (fields[i].empty()) return false;
  return isWholeNumber(fields[0]) && isWholeNumber(fields[1]) && isWholeNumber(fields[2]);
}

OutputTap::OutputTap(std::ostream& stream) : stream_(stream), target_(stream.rdbuf(this)) {}

OutputTap::~OutputTap() {
  // Unmuted first, because sync does nothing while muted and the last bytes would not be flushed.
  muted_ = false;
  sync();
  stream_.rdbuf(target_);
}

// lines_ and delivered_ stay, as they describe the stream and not one model.
void OutputTap::forget() {
  line_.clear();
  lineTooLong_ = false;
  lastAnalysis_.clear();
  analysisLines_ = 0;
}

void OutputTap::fail(int error, long long firstLost) {
  if (failed_) return;
  failed_ = true;
  util::err << "qorhost: cannot write to standard output: " << std::strerror(error)
            << "; the model's lines from line " << firstLost << " on are lost\n"
            << Qt::flush;
}

void OutputTap::watch(const char* s, std::streamsize n) {
  for (const char* end = s + n; s != end;) {
    const char* newline = std::find(s, end, '\n');
    if (!lineTooLong_) {
      // Keeps at most 1025 bytes, one over the limit, so that a line of exactly 1024 is told from
      // a longer one.
      line_.append(s, std::min<std::size_t>(newline - s, kLongest + 1 - line_.size()));
      if (line_.size() > kLongest) lineTooLong_ = true;
    }
    // The unfinished line stays in line_ and is continued by the next call.
    if (newline == end) return;
    ++lines_;
    if (!lineTooLong_ && isAnalysisLine(line_)) {
      lastAnalysis_ = line_;
      ++analysisLines_;
    }
    line_.clear();
    lineTooLong_ = false;
    s = newline + 1;
  }
}

OutputTap::int_type OutputTap::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize OutputTap::xsputn(const char* s, std::streamsize n) {
  if (!muted_) {
    if (before_) before_();
    if (standardOutputClosed) {
      fail(EBADF, lines_ + 1);
    } else if (!failed_) {
      errno = 0;
      // What the stream buffer held since the last sync may be lost with these bytes.
      if (target_->sputn(s, n) != n) fail(errno != 0 ? errno : EIO, delivered_ + 1);
    }
  }
  watch(s, n);
  return n;
}

int OutputTap::sync() {
  if (!muted_ && !failed_ && !standardOutputClosed) {
    errno = 0;
    if (target_->pubsync() != 0)
      fail(errno != 0 ? errno : EIO, delivered_ + 1);
    else
      delivered_ = lines_;
  }
  return 0;
}
