// The analysis's own writing of result lines against an output stream's.

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>

#include "model/stream_text.h"
#include "support/test_name.h"

using testing_support::testNameOf;

namespace {

// The reference text: a fresh stream per call has the default flags and a precision of six, so no
// earlier setting can leak into a comparison.
std::string streamText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// write returns the number of characters it put into the buffer, and that count alone ends the
// string. The buffer must have kMaxLength characters, since write is told no size.
std::string ownText(double v) {
  char text[stream_text::kMaxLength];
  return std::string(text, stream_text::write(text, v));
}

struct NumberCase {
  const char* name;
  double value;
};

// GoogleTest finds PrintTo through the argument's namespace and shows the case name in its
// messages instead of the struct's bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// The rows sit on the edges of the default form, which keeps six significant digits. 123456.5 is
// an exact tie and goes to the even 123456, while 123457.5 goes to 123458. The choice between
// fixed and exponent form follows the exponent after rounding: 0.0000999999951 becomes 0.0001, and
// 999999.5 becomes 1e+06.
const NumberCase kNumbers[] = {
    {"zero", 0.0},
    {"negative zero", -0.0},
    {"one", 1.0},
    {"the least inhibition's start", 1e101},
    {"six digits exactly", 123456},
    {"tie rounds to even, down", 123456.5},
    {"tie rounds to even, up", 123457.5},
    {"rounds up into a seventh digit", 999999.5},
    {"just below that", 999999.4999999999},
    {"a million", 1e6},
    {"fixed form's smallest exponent", 0.0001},
    {"just under it", 0.000099999949},
    {"exponent form from 1e-5", 1e-5},
    {"rounds up to 1e-4", 0.0000999999951},
    {"trailing zeros dropped", 2.5},
    {"integral with point dropped", 42.0},
    {"negative", -0.0281699},
    {"two-digit exponent", 2.81699e-103},
    {"three-digit exponent", 1.7976931348623157e308},
    {"smallest normal", DBL_MIN},
    {"smallest subnormal", 5e-324},
    {"exact powers' edge", 1e22},
    {"beyond them", 1e23},
    {"tiny beyond them", 1.2345678e-20},
    {"pow's base", 2.71828},
    {"one third", 1.0 / 3},
    {"infinity", INFINITY},
    {"minus infinity", -INFINITY},
    {"not a number", std::nan("")},
    {"0/0 on this machine", -std::nan("")},
};

class Double : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Double, AsTheStreamWritesIt) {
  // Comparing texts instead of values lets NaN be tested, which equals nothing, and tells -0 from
  // 0.
  EXPECT_EQ(ownText(GetParam().value), streamText(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(StreamText, Double, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return testNameOf(info.param.name); });

// Every binary exponent, values whose seventh digit is a tie or next to one, and the
// range that inhibition sums take.
TEST(StreamText, ManyDoublesAsTheStreamWritesThem) {
  // The fixed seed makes each run draw the same values with a given library, so a mismatch can be
  // reproduced.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<long> sixDigits(100000, 999999);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uniform_real_distribution<double> sums(0, 12);
  int mismatches = 0;
  // Each mismatch is counted, but only the first ten are printed, so that a broad failure does not
  // flood the log. Hexfloat shows the exact value, which six digits would hide.
  auto check = [&](double v) {
    if (ownText(v) != streamText(v) && ++mismatches <= 10)
      ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << ": " << ownText(v) << " vs "
                    << streamText(v);
  };
  for (int i = 0; i < 200000; ++i) {
    // Random bits spread evenly over the 2048 exponent patterns, about 98 draws for each, and so
    // also reach subnormals, infinities and NaNs. A uniform distribution over values would hardly
    // touch the small exponents. memcpy reinterprets the bits without breaking the aliasing rules.
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    check(v);
    // Adding 0.5 to a six-digit integer puts a 5 in the seventh digit: 123456.5 times 1e-3 is
    // 123.4565. Scaling is seldom exact in binary, so the neighbouring doubles on both sides are
    // checked too, where the rounding may turn the other way.
    const double tie = (sixDigits(rng) + 0.5) * std::pow(10.0, exponent(rng));
    check(tie);
    check(std::nextafter(tie, 0.0));
    check(std::nextafter(tie, INFINITY));
    check(sums(rng));
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(StreamText, IntegersAsTheStreamWritesThem) {
  // 123456789 would come out as 1.23457e+08 if it went through the six-digit double form. INT_MIN
  // is here because its negation does not fit an int.
  for (int v : {0, 7, -1, 123456789, INT_MAX, INT_MIN}) {
    char text[stream_text::kMaxLength];
    std::ostringstream s;
    s << v;
    EXPECT_EQ(std::string(text, stream_text::write(text, v)), s.str());
  }
}

TEST(StreamText, AStreamInTheDefaultStateWritesAlike) {
  std::ostringstream s;
  // This is the counterpart of the StreamChange cases below: without it, a writesLikeDefault that
  // returned false for every stream would pass.
  EXPECT_TRUE(stream_text::writesLikeDefault(s));
}

struct Change {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*apply)(std::ostream&);
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// Each row makes a single change to a default stream, so a failing case names the setting that was
// overlooked. Some leave the digits alone: unitbuf changes when output is flushed, and exceptions
// changes what a failure does.
const Change kChanges[] = {
      {"precision", [](std::ostream& o) { o.precision(17); }},
      {"fixed", [](std::ostream& o) { o << std::fixed; }},
      {"showpos", [](std::ostream& o) { o << std::showpos; }},
      {"uppercase", [](std::ostream& o) { o << std::uppercase; }},
      {"hex", [](std::ostream& o) { o << std::hex; }},
      {"width", [](std::ostream& o) { o.width(12); }},
      {"unitbuf", [](std::ostream& o) { o << std::unitbuf; }},
      {"exceptions", [](std::ostream& o) { o.exceptions(std::ios_base::badbit); }},
      {"a locale with digit grouping",
       [](std::ostream& o) {
         struct Grouping : std::numpunct<char> {
           // The string holds the byte 3, not the character '3': groups of three digits, so that
           // 1234567 is written as 1,234,567.
           std::string do_grouping() const override { return "\3"; }
         };
         // The locale owns the facet and deletes it with its last copy, so the new needs no
         // matching delete.
         o.imbue(std::locale(std::locale::classic(), new Grouping));
       }},
};

class StreamChange : public ::testing::TestWithParam<Change> {};

TEST_P(StreamChange, KeepsTheStreamFromWritingAlike) {
  std::ostringstream o;
  GetParam().apply(o);
  EXPECT_FALSE(stream_text::writesLikeDefault(o));
}

INSTANTIATE_TEST_SUITE_P(StreamText, StreamChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return testNameOf(info.param.name); });

// A buffer that keeps what it takes and can be told to fail or throw.
class TestBuffer : public std::streambuf {
 public:
  enum Mode { Fine, ShortWrite, FailingSync, Throwing };
  explicit TestBuffer(Mode mode) : mode_(mode) {}
  std::string text;
  int syncs = 0;

 protected:
  // ShortWrite takes half of the request, 18 of the 36 characters of the test's line. Returning
  // fewer than n is how a stream buffer reports failure, and ostream::write then sets badbit.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (mode_ == Throwing) throw std::runtime_error("no room");
    const std::streamsize taken = mode_ == ShortWrite ? n / 2 : n;
    text.append(s, taken);
    return taken;
  }
  // The buffer sets up no put area, so characters written singly arrive here. The mode has no
  // effect on this path.
  int_type overflow(int_type c) override {
    text += traits_type::to_char_type(c);
    return c;
  }
  // The call is counted before the result is chosen, so a failing flush counts as well. A result
  // of -1 makes the stream's flush set badbit.
  int sync() override {
    ++syncs;
    return mode_ == FailingSync ? -1 : 0;
  }

 private:
  Mode mode_;
};

// writeLine against write() and flush(), which it stands for: the same bytes, the same
// flushes and the same state afterwards, also when the stream or its buffer fails.
struct LineCase {
  const char* name;
  TestBuffer::Mode mode;
  std::ios_base::iostate before;
  bool tied;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase kLines[] = {
      {"a working buffer", TestBuffer::Fine, std::ios_base::goodbit, false},
      {"a tied stream is flushed first", TestBuffer::Fine, std::ios_base::goodbit, true},
      {"a short write", TestBuffer::ShortWrite, std::ios_base::goodbit, false},
      {"a failing flush", TestBuffer::FailingSync, std::ios_base::goodbit, false},
      {"a throwing buffer", TestBuffer::Throwing, std::ios_base::goodbit, false},
      {"a stream already failed", TestBuffer::Fine, std::ios_base::failbit, false},
      {"a stream already bad", TestBuffer::Fine, std::ios_base::badbit, false},
};

class WriteLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WriteLine, ActsAsWriteAndFlush) {
  const LineCase& c = GetParam();
  const std::string line = "7,0,2,0.0123456,0.456789,0.0234567,\n";
  {
    // Both streams get a buffer of their own in the same mode, so their effects can be compared
    // side by side. The tied buffers always work, which leaves the main buffer as the only source
    // of failure.
    TestBuffer ownBuffer(c.mode), streamBuffer(c.mode), ownTie(TestBuffer::Fine),
        streamTie(TestBuffer::Fine);
    std::ostream own(&ownBuffer), reference(&streamBuffer), ownTied(&ownTie),
        referenceTied(&streamTie);
    own.setstate(c.before);
    reference.setstate(c.before);
    if (c.tied) {
      own.tie(&ownTied);
      reference.tie(&referenceTied);
    }
    stream_text::writeLine(own, line.data(), static_cast<std::streamsize>(line.size()));
    // The library's own calls supply the expected result, so the test needs no fixed counts or
    // states for each failure. With the default exception mask, a throwing buffer only shows up as
    // badbit in rdstate.
    reference.write(line.data(), static_cast<std::streamsize>(line.size())).flush();
    EXPECT_EQ(ownBuffer.text, streamBuffer.text);
    EXPECT_EQ(ownBuffer.syncs, streamBuffer.syncs);
    EXPECT_EQ(ownTie.syncs, streamTie.syncs);
    EXPECT_EQ(own.rdstate(), reference.rdstate());
  }
}

INSTANTIATE_TEST_SUITE_P(StreamText, WriteLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return testNameOf(info.param.name); });

}  // namespace
