#include "model/stream_text.h"

#include <pthread.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>

namespace stream_text {

namespace {

// The powers of ten that a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
constexpr int kDigits = 6;  // the streams' default precision

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* copy(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

// The exact conversion, for what the quick one below cannot decide.
char* exact(char* out, double value) {
  return std::to_chars(out, out + kMaxLength, value, std::chars_format::general, kDigits).ptr;
}

// The six digits of `digits` (100000 to 999999) as "%g" places them for a value of
// digits * 10^(exponent - 5). Pieces are copied eight bytes at a time, which may write
// past the text's end but never past kMaxLength from where it started.
char* place(char* out, int digits, int exponent) {
  char d[16] = {};  // the digits, then room for the eight-byte copies from d + 6
  std::memcpy(d, kPairs + 2 * (digits / 10000), 2);
  std::memcpy(d + 2, kPairs + 2 * (digits / 100 % 100), 2);
  std::memcpy(d + 4, kPairs + 2 * (digits % 100), 2);
  int kept = kDigits;  // "%g" drops trailing zeros
  while (kept > 1 && d[kept - 1] == '0') --kept;

  if (exponent < -4 || exponent >= kDigits) {
    out[0] = d[0];
    out[1] = '.';
    std::memcpy(out + 2, d + 1, 7);
    out += kept > 1 ? kept + 1 : 1;
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    if (e >= 100) *out++ = static_cast<char>('0' + e / 100);
    std::memcpy(out, kPairs + 2 * (e % 100), 2);
    return out + 2;
  }
  if (exponent < 0) {
    std::memcpy(out, "0.000000", 8);  // "0." and -1 - exponent zeros, then the digits
    out += 1 - exponent;
    std::memcpy(out, d, 8);
    return out + kept;
  }
  // exponent + 1 digits before the point, the kept ones after it.
  std::memcpy(out, d, 8);
  out += exponent + 1;
  if (kept > exponent + 1) {
    *out = '.';
    std::memcpy(out + 1, d + exponent + 1, 8);
    out += 1 + kept - (exponent + 1);
  }
  return out;
}

}  // namespace

char* write(char* out, int value) { return std::to_chars(out, out + kMaxLength, value).ptr; }

Decimal decimal(double value) {
  Decimal d{value, 0, 0};
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  // Not a number, infinite, zero and subnormal are left to write().
  if (biased == 0x7ff || biased == 0) return d;
  const double magnitude = std::fabs(value);
  // The magnitude lies in [2^(e2-1), 2^e2), so its decimal exponent is
  // floor((e2-1) log10 2), which the product below gives for every double, or one more.
  const int e2 = biased - 1022;
  int exponent = (e2 - 1) * 78913 >> 18;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = kDigits - 1 - exponent;
    if (k < -kLargestExactPower || k > kLargestExactPower) break;
    // One correctly rounded operation on exact operands: the error is at most half an
    // ulp of a number below 2^24, far less than the margin around a tie below.
    const double scaled = k >= 0 ? magnitude * kPowersOfTen[k] : magnitude / kPowersOfTen[-k];
    if (scaled >= 1e6) {
      ++exponent;
      continue;
    }
    const int whole = static_cast<int>(scaled);  // 100000 <= scaled < 1e6
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-7) break;  // too near a tie to tell here
    int digits = whole + (fraction > 0.5);
    if (digits == 1000000) {
      digits = 100000;
      ++exponent;
    }
    if (digits < 100000) break;  // cannot happen; the exact conversion would still be right
    d.digits = digits;
    d.exponent = exponent;
    break;
  }
  return d;
}

char* write(char* out, const Decimal& d) {
  const bool negative = std::signbit(d.value);
  if (d.digits != 0) {
    if (negative) *out++ = '-';
    return place(out, d.digits, d.exponent);
  }
  if (std::isnan(d.value)) return copy(out, negative ? "-nan" : "nan");
  if (std::isinf(d.value)) return copy(out, negative ? "-inf" : "inf");
  if (d.value == 0) return copy(out, negative ? "-0" : "0");
  return exact(out, d.value);
}

char* write(char* out, double value) { return write(out, decimal(value)); }

bool writesLikeDefault(const std::ostream& stream) {
  static const std::locale& classic = std::locale::classic();
  return (stream.flags() & ~std::ios_base::skipws) == std::ios_base::dec &&
         stream.precision() == kDigits && stream.width() == 0 &&
         stream.exceptions() == std::ios_base::goodbit && stream.getloc() == classic;
}

namespace {

int quietPipeIndex() {
  static const int index = std::ios_base::xalloc();
  return index;
}

void writeWithoutSignal(std::ostream& stream, const char* text, std::streamsize length) {
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  stream.write(text, length).flush();
  // Blocked before, a pending SIGPIPE is someone else's and is left for them.
  if (!sigismember(&previous, SIGPIPE)) {
    const int error = errno;
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      const timespec now = {0, 0};
      while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    errno = error;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void failWithoutSignal(std::ostream& stream) { stream.iword(quietPipeIndex()) = 1; }

void writeLine(std::ostream& stream, const char* text, std::streamsize length) {
  if (stream.iword(quietPipeIndex()) != 0) return writeWithoutSignal(stream, text, length);
  stream.write(text, length).flush();
}

}  // namespace stream_text
