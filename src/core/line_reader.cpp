// Bounded lines from the input stream, through its buffer one character at a time (the
// buffer's inline path), so that a line's bytes are counted as they come.

#include "core/line_reader.h"

#include <cstring>
#include <ios>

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

LineReader::Result LineReader::next(std::istream& in, std::string& line) {
  line.clear();
  Result r;
  if (!skipping_) ++lines_;
  r.number = lines_;
  const std::istream::sentry ok(in, true);
  if (!ok) return r;  // the sentry has set failbit: an empty line, as std::getline gives

  using Traits = std::istream::traits_type;
  std::streambuf* const buffer = in.rdbuf();
  std::size_t taken = 0;  // characters extracted by this call, the newline included
  std::ios_base::iostate state = std::ios_base::goodbit;
  try {
    if (skipping_) {
      r.status = Status::Skipped;
      for (;;) {
        const int c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
          state |= std::ios_base::eofbit;
          skipping_ = false;
          break;
        }
        ++taken;
        if (Traits::to_char_type(c) == '\n') {
          skipping_ = false;
          break;
        }
        if (taken == kMaxLine) break;
      }
    } else {
      for (;;) {
        const int c = buffer->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
          state |= std::ios_base::eofbit;
          break;
        }
        if (Traits::to_char_type(c) == '\n') {
          buffer->sbumpc();
          ++taken;
          break;
        }
        if (line.size() == kMaxLine) {
          r.status = Status::TooLong;
          skipping_ = true;
          std::string().swap(line);
          break;
        }
        line.push_back(Traits::to_char_type(c));
        buffer->sbumpc();
        ++taken;
      }
    }
  } catch (const std::exception& e) {
    // The file buffer throws on a read error; a stream would take it for its end.
    const std::ios_base::failure* f = dynamic_cast<const std::ios_base::failure*>(&e);
    r.status = Status::ReadError;
    r.error = f && f->code().value() != 0 ? f->code().message() : std::string(e.what());
    line.clear();
    skipping_ = false;
    in.setstate(std::ios_base::eofbit | std::ios_base::badbit);
    return r;
  }
  if (taken == 0) state |= std::ios_base::failbit;
  if (state != std::ios_base::goodbit) in.setstate(state);
  if (r.status == Status::Line) {
    if (lines_ == 1 && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
    r.carriageReturns = endsNoLine(line);
  }
  return r;
}

}  // namespace core
