// Bounded lines from the input stream, taken in pieces so that a line's bytes are
// counted as they come.

#include "core/line_reader.h"

#include <cerrno>
#include <cstring>
#include <ios>
#include <system_error>

namespace core {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A carriage return with more than white space after it ends no line: the file's lines
// end in carriage returns alone. One before the line's end (CRLF) is white space.
bool endsNoLine(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && isBlank(line[end - 1])) --end;
  return std::memchr(line.data(), '\r', end) != nullptr;
}

}  // namespace

// A piece of the line through istream::getline, which scans the stream's buffer for
// the newline at once. Returns the bytes extracted (the newline included) and sets
// `more` when the piece filled up before the newline or the end.
std::size_t LineReader::piece(std::istream& in, char* text, std::size_t room, bool& more) {
  errno = 0;
  in.getline(text, static_cast<std::streamsize>(room));
  const std::size_t taken = static_cast<std::size_t>(in.gcount());
  // The file buffer throws on a read error, and getline turns that into badbit.
  if (in.bad())
    throw std::system_error(errno ? errno : EIO, std::generic_category(), "read");
  more = in.fail() && !in.eof();
  if (more) in.clear(in.rdstate() & ~std::ios_base::failbit);
  return taken;
}

LineReader::Result LineReader::next(std::istream& in, std::string& line) {
  line.clear();
  Result r;
  if (!skipping_) ++lines_;
  r.number = lines_;
  if (!in.good()) {  // an empty line, as std::getline gives
    in.setstate(std::ios_base::failbit);
    return r;
  }
  char text[kPiece];
  bool more = false;
  try {
    if (skipping_) {
      r.status = Status::Skipped;
      std::size_t taken = 0;
      do taken += piece(in, text, sizeof text, more);
      while (more && taken < kMaxLine);
      skipped_ += static_cast<long long>(taken);
      skipping_ = more;
      if (skipping_ && skipped_ >= kMaxSkipped) {
        r.status = Status::GaveUp;
        skipping_ = false;
        in.setstate(std::ios_base::eofbit);
      }
      return r;
    }
    do {
      const std::size_t taken = piece(in, text, sizeof text, more);
      // Stored: all but a newline extracted.
      const bool newline = !more && !in.eof();
      line.append(text, taken - (newline ? 1 : 0));
      if (line.size() > kMaxLine) {
        r.status = Status::TooLong;
        skipping_ = more;
        skipped_ = static_cast<long long>(line.size());
        std::string().swap(line);
        return r;
      }
    } while (more);
  } catch (const std::system_error& e) {
    r.status = Status::ReadError;
    r.error = e.code().message();
    line.clear();
    skipping_ = false;
    in.clear();
    in.setstate(std::ios_base::eofbit | std::ios_base::badbit);
    return r;
  }
  if (lines_ == 1 && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
  r.carriageReturns = endsNoLine(line);
  return r;
}

}  // namespace core
