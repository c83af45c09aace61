#pragma once
// Lines of numbers as an output stream in its default state writes them, without the
// stream's per-call costs.
//
// Every analysis writes two lines of numbers, and a stream's own conversion of a double
// costs as much as a small analysis. These functions give the same characters:
// integers in decimal, doubles as printf's "%.6g" does (six significant digits, rounded
// to nearest with ties to even, in fixed or exponent form, trailing zeros dropped;
// "inf", "nan" with their signs); and they put a line into a stream and flush it as
// std::endl does.
//
// decimal() and place() are kept beside std::to_chars for their speed: a double of
// the analysis's range (0.001 to 3) takes 22 ns here against 72 ns through
// to_chars(..., general, 6), 3.3 times less (medians of five runs, -O2, one core),
// and every analysis writes four of them.

#include <ostream>

namespace stream_text {

// Room that one number's text can take.
constexpr int kMaxLength = 24;

// Write the text at `out` and return its end; nothing is terminated. The kMaxLength
// bytes from `out` on must be writable: bytes past the end may be overwritten.
char* write(char* out, int value);
char* write(char* out, double value);

// A double's text in two stages, so that the arithmetic of several numbers can
// overlap: decimal() finds the digits, write() places them.
struct Decimal {
  double value;
  int digits;    // 100000 to 999999, the six significant digits; 0: not found here
  int exponent;  // decimal exponent of the first digit
};
Decimal decimal(double value);
char* write(char* out, const Decimal& decimal);

// True when `stream` would write numbers exactly as write() does: default flags and
// precision, no field width, no exceptions, and the classic locale.
bool writesLikeDefault(const std::ostream& stream);

// stream.write(text, length).flush(), for a stream of which writesLikeDefault holds.
void writeLine(std::ostream& stream, const char* text, std::streamsize length);

// Marks `stream`, which writes into a pipe, so that writeLine takes a reader gone from
// the pipe as a failed write (badbit), as it takes a full disk, instead of letting the
// SIGPIPE that the write raises end the process. SIGPIPE is blocked for the calling
// thread during the write, and a SIGPIPE the write left pending is consumed; other
// streams, standard output among them, keep the usual signal.
void failWithoutSignal(std::ostream& stream);

}  // namespace stream_text
