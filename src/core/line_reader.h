#pragma once
// The input file's lines, one at a time, as std::getline takes them, within bounds.
//
// A line ends at a newline, which is not part of it. What differs from a plain
// std::getline, so that no input can exhaust memory or end a run without a word:
// - a line longer than kMaxLine bytes is not kept: the call that finds it returns
//   TooLong, and the following calls skip the rest of it up to its newline, at most
//   about kMaxLine bytes per call (each returns Skipped), so that every call returns and
//   memory stays bounded; a line that goes on past kMaxSkipped bytes is taken for an
//   input that is no text of lines at all (/dev/zero): GaveUp, and the stream is left
//   at its end (eofbit set), so that an endless input ends too;
// - a UTF-8 byte-order mark at the very start of the input is dropped;
// - a read error (EIO, for instance) is returned as ReadError with the system's
//   reason, and the stream is then left at its end (eofbit and badbit set), so that a
//   reader that stops at the end stops there too;
// - a line that holds a carriage return followed by more than white space is flagged:
//   the file has carriage-return line ends, which are not line ends here.
// The stream's state otherwise changes as std::getline changes it: eofbit when the end
// was reached (also by a last line without a newline), failbit when nothing at all was
// taken; a stream that is not good gives an empty line and failbit at once.
//
// Threading: a LineReader belongs to one stream and is used by one thread at a time;
// distinct readers are independent.

#include <cstddef>
#include <istream>
#include <string>

namespace core {

class LineReader {
 public:
  // Longest line kept, bytes: 32 MiB, twice a line of a million primordia.
  static constexpr std::size_t kMaxLine = std::size_t{32} << 20;
  // Longest line skipped before the input is given up, bytes: 1 GiB.
  static constexpr long long kMaxSkipped = 1LL << 30;

  enum class Status {
    Line,       // `line` holds the next line (possibly empty)
    TooLong,    // a line longer than kMaxLine began here; `line` is empty
    Skipped,    // more of a too-long line was skipped; `line` is empty
    GaveUp,     // the too-long line went on past kMaxSkipped bytes: the stream is set
                // to its end; `line` is empty
    ReadError,  // the input could not be read; `line` is empty, the stream at its end
  };

  struct Result {
    Status status = Status::Line;
    long long number = 0;          // the line's number in the input, from 1
    bool carriageReturns = false;  // Line: it holds a carriage return that ends no line
    std::string error;             // ReadError: the system's reason, e.g. "Input/output error"
  };

  // Takes the next line of `in` into `line` (its storage is reused).
  Result next(std::istream& in, std::string& line);

 private:
  long long lines_ = 0;      // lines begun so far
  bool skipping_ = false;    // inside a too-long line
  long long skipped_ = 0;    // bytes of it skipped so far
  static constexpr std::size_t kPiece = 1 << 16;  // bytes taken from the stream at once
  static std::size_t piece(std::istream& in, char* text, std::size_t room, bool& more);
};

}  // namespace core
