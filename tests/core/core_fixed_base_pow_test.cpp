// The vector pow against the C library's: every lane the same double, over the
// exponents the model reaches and every path off the main one; and the choice of form,
// made in a fresh process under the settings that decide it.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "core/constants.h"
#include "core/fixed_base_pow.h"
#include "support/model_dir.h"
#include "support/program.h"

namespace {

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double fromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The vector forms, each proven on its own where the processor has it.
const core::PowForm kVectorForms[] = {core::PowForm::avx2, core::PowForm::avx512};

std::string formLabel(core::PowForm form) {
  return form == core::PowForm::avx512 ? "Avx512"
         : form == core::PowForm::avx2  ? "Avx2"
                                        : "Scalar";
}

// Why a form cannot be tested here, or empty.
std::string lacking(core::PowForm form) {
  if (core::powFormSupported(form)) return "";
  return form == core::PowForm::avx512
             ? "the processor lacks AVX-512F, or its operating system does not save its registers"
             : "the processor lacks AVX2 or FMA";
}

// The name of a row of a table run for each form: "Avx512_Row".
struct FormRowName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return formLabel(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
  }
};

class VectorPow : public ::testing::TestWithParam<core::PowForm> {
 protected:
  void SetUp() override {
    if (const std::string why = lacking(GetParam()); !why.empty()) GTEST_SKIP() << why;
  }
};

// A range of exponents walked through evenly in bit patterns, `count` of them from
// the bits of `from` to those of `to` (both of one sign, or any two patterns).
struct PowRange {
  const char* name;
  uint64_t from, to;
  long long count;
};

// Terms: 16 rows of 6.5 million, over 10^8 in all.
constexpr long long kTerms = 6500000;
const PowRange kRanges[] = {
    // -alpha * distance and -beta * age of ordinary parameters.
    {"DecaysToMinusOne", bitsOf(-0x1p-20), bitsOf(-1.0), kTerms},
    {"DecaysMinusOneToMinusFifty", bitsOf(-1.0), bitsOf(-50.0), kTerms},
    {"DecaysMinusFiftyToMinus708", bitsOf(-50.0), bitsOf(-708.0), kTerms},
    // Negative decays make the factors grow.
    {"GrowthToOne", bitsOf(0x1p-20), bitsOf(1.0), kTerms},
    {"GrowthOneToFifty", bitsOf(1.0), bitsOf(50.0), kTerms},
    {"GrowthFiftyTo709", bitsOf(50.0), bitsOf(709.0), kTerms},
    // Results subnormal, then underflowing to 0; results overflowing to infinity.
    {"SubnormalResults", bitsOf(-708.0), bitsOf(-745.5), kTerms},
    {"UnderflowToZero", bitsOf(-745.5), bitsOf(-2000.0), kTerms},
    {"OverflowToInfinity", bitsOf(709.0), bitsOf(2000.0), kTerms},
    // Near the edges of the main path: |y| about 2^-65 and |y * log x| about 2^-54.
    {"TinyNegative", bitsOf(-0x1p-80), bitsOf(-0x1p-40), kTerms},
    {"TinyPositive", bitsOf(0x1p-80), bitsOf(0x1p-40), kTerms},
    // |y * log x| about 512 and |y| about 2^63.
    {"NearFiveHundredTwelve", bitsOf(-500.0), bitsOf(-530.0), kTerms},
    {"HugeNegative", bitsOf(-0x1p60), bitsOf(-0x1p70), kTerms},
    {"HugePositive", bitsOf(0x1p60), bitsOf(0x1p70), kTerms},
    // Every kind of double: zeros, subnormals, infinities, NaNs of both signs.
    {"AllPositivePatterns", 0, 0x7fffffffffffffffull, kTerms},
    {"AllNegativePatterns", 0x8000000000000000ull, 0xffffffffffffffffull, kTerms},
};

// The first exponent of `y` whose vector pow differs from std::pow, described; empty
// when none does. Runs on four threads, each a stretch of the range.
std::string firstDifference(core::PowForm form, const std::vector<double>& y) {
  const int threads = 4;
  std::vector<std::string> found(threads);
  std::vector<std::thread> pool;
  const std::size_t part = (y.size() + threads - 1) / threads;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      const std::size_t begin = std::min(y.size(), t * part);
      const std::size_t end = std::min(y.size(), begin + part);
      std::vector<double> out(end - begin);
      core::decayPowIn(form, y.data() + begin, out.data(), static_cast<int>(out.size()));
      for (std::size_t i = begin; i < end; ++i) {
        const double scalar = std::pow(core::kDecayBase, y[i]);
        if (bitsOf(out[i - begin]) != bitsOf(scalar)) {
          char text[200];
          std::snprintf(text, sizeof text, "pow(2.71828, %a): vector %a, C library %a", y[i],
                        out[i - begin], scalar);
          found[t] = text;
          return;
        }
      }
    });
  for (std::thread& th : pool) th.join();
  for (const std::string& f : found)
    if (!f.empty()) return f;
  return "";
}

class VectorPowRange
    : public ::testing::TestWithParam<std::tuple<core::PowForm, PowRange>> {};

TEST_P(VectorPowRange, EveryLaneIsTheCLibrarysDouble) {
  const core::PowForm form = std::get<0>(GetParam());
  if (const std::string why = lacking(form); !why.empty()) GTEST_SKIP() << why;
  const PowRange& r = std::get<1>(GetParam());
  std::vector<double> y(r.count);
  // Walked in unsigned bit patterns, so the step is the same across the range.
  const uint64_t lo = std::min(r.from, r.to), hi = std::max(r.from, r.to);
  const long double step = static_cast<long double>(hi - lo) / (r.count - 1);
  for (long long i = 0; i < r.count; ++i)
    y[i] = fromBits(lo + static_cast<uint64_t>(step * i));
  y.back() = fromBits(hi);
  EXPECT_EQ(firstDifference(form, y), "");
}

INSTANTIATE_TEST_SUITE_P(FixedBasePow, VectorPowRange,
                         ::testing::Combine(::testing::ValuesIn(kVectorForms),
                                            ::testing::ValuesIn(kRanges)),
                         FormRowName());

// The special exponents themselves, and the boundaries of every path, a few ulps
// either side.
TEST_P(VectorPow, SpecialValuesAndPathBoundaries) {
  std::vector<double> centres = {0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN,
                                 fromBits(0x7ff0000000000001ull),  // a signalling NaN
                                 DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN, -DBL_MIN, DBL_MAX,
                                 -DBL_MAX, 0x1p-65, -0x1p-65, 0x1p63, -0x1p63,
                                 // where |y * log x| is 2^-54 and 512
                                 0x1p-54 / 0.99999932734728203, -0x1p-54 / 0.99999932734728203,
                                 512 / 0.99999932734728203, -512 / 0.99999932734728203,
                                 // the largest finite result, the smallest normal and
                                 // subnormal ones
                                 709.78274, -708.39641, -744.44007, -745.13321, 1.0, -1.0};
  std::vector<double> y;
  for (double c : centres) {
    if (std::isnan(c) || std::isinf(c) || c == 0) {
      y.push_back(c);
      continue;
    }
    for (int d = -64; d <= 64; ++d) y.push_back(fromBits(bitsOf(c) + d));
  }
  EXPECT_EQ(firstDifference(GetParam(), y), "");
}

// Any length, any offset, the output over the input: the lanes left over at the end of
// a group of four or eight, and the fall-back lanes mixed with the others in a group.
// The values beyond the n terms stay untouched.
TEST_P(VectorPow, EveryLengthInPlaceAndMixedLanes) {
  const double pattern[] = {-0.5, NAN, -1.25, -800.0, -3.0, 1e-70, -0.0, 2.5, -708.7, INFINITY};
  for (int n = 0; n <= 27; ++n)
    for (int offset = 0; offset < 3; ++offset) {
      std::vector<double> y(offset + n + 8, 12345.0);
      for (int i = 0; i < n; ++i) y[offset + i] = pattern[(i * 7 + offset) % 10];
      std::vector<double> expected(y);
      for (int i = 0; i < n; ++i) expected[offset + i] = std::pow(core::kDecayBase, y[offset + i]);
      core::decayPowIn(GetParam(), y.data() + offset, y.data() + offset, n);
      for (std::size_t i = 0; i < y.size(); ++i)
        EXPECT_EQ(bitsOf(y[i]), bitsOf(expected[i]))
            << "length " << n << ", offset " << offset << ", element " << i;
    }
}

// The distance factors of one primordium at a block of points, vector against the
// plain formula, for primordia near and far, huge and non-finite, and every block
// length up to a ring block's 64 points and past it.
struct GeometryCase {
  const char* name;
  double xj, yj, negAlpha;
};

const GeometryCase kGeometries[] = {
    {"NearPrimordium", 1.1, -0.4, -2.5},
    {"FarPrimordium", -37.0, 12.5, -1.3},
    {"FactorsUnderflow", 400.0, -300.0, -9.0},
    {"NegativeAlphaOverflows", 300.0, 200.0, 3.0},
    {"ZeroAlpha", 2.0, 2.0, 0.0},
    {"OnTheRing", 1.0, 0.0, -4.0},
    {"HugePosition", 1e200, -1e200, -1e-190},
    {"InfinitePosition", INFINITY, 0.0, -1.0},
    {"NaNPosition", NAN, 1.0, -1.0},
    {"NaNAlpha", 3.0, 1.0, NAN},
};

class VectorDistanceFactors
    : public ::testing::TestWithParam<std::tuple<core::PowForm, GeometryCase>> {};

TEST_P(VectorDistanceFactors, EqualThePlainFormula) {
  const core::PowForm form = std::get<0>(GetParam());
  if (const std::string why = lacking(form); !why.empty()) GTEST_SKIP() << why;
  const GeometryCase& c = std::get<1>(GetParam());
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 17, 36, 63, 64, 65, 360}) {
    // One more output than points, which must stay untouched.
    std::vector<double> px(n), py(n), vector(n + 1, 12345.0), plain(n + 1, 12345.0);
    for (int i = 0; i < n; ++i) {
      const double angle = 6.283 * i / n;
      px[i] = std::cos(angle);
      py[i] = std::sin(angle);
    }
    core::distanceFactorsIn(form, px.data(), py.data(), n, c.xj, c.yj, c.negAlpha, vector.data());
    for (int i = 0; i < n; ++i) {
      const double dx = px[i] - c.xj, dy = py[i] - c.yj;
      plain[i] = std::pow(core::kDecayBase, c.negAlpha * std::sqrt(dx * dx + dy * dy));
    }
    for (int i = 0; i <= n; ++i)
      ASSERT_EQ(bitsOf(vector[i]), bitsOf(plain[i])) << n << " points, point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(FixedBasePow, VectorDistanceFactors,
                         ::testing::Combine(::testing::ValuesIn(kVectorForms),
                                            ::testing::ValuesIn(kGeometries)),
                         FormRowName());

// Each form's start-up self-check passes in this process, whose C library uses its
// build of pow with FMA wherever the vector forms can run.
TEST_P(VectorPow, SelfCheckPasses) { EXPECT_EQ(core::powFormSelfCheck(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(FixedBasePow, VectorPow, ::testing::ValuesIn(kVectorForms),
                         [](const auto& info) { return formLabel(info.param); });

// decayPow, whichever form this process chose, against std::pow.
TEST(DecayPow, ChosenFormGivesTheCLibrarysDoubles) {
  std::vector<double> y;
  for (int k = 0; k < 20000; ++k) y.push_back(-k * 0.00371 + (k % 3 ? 0 : 17.5));
  y.push_back(NAN);
  y.push_back(-1e4);
  std::vector<double> out(y.size());
  core::decayPow(y.data(), out.data(), static_cast<int>(y.size()));
  std::size_t differing = 0;
  for (std::size_t i = 0; i < y.size(); ++i)
    differing += bitsOf(out[i]) != bitsOf(std::pow(core::kDecayBase, y[i]));
  EXPECT_EQ(differing, 0u) << core::decayPowChoice().reason;
}

// The choice in a fresh process: this program again, running only the probe below,
// which prints the choice when QOR_POW_PROBE is set. Disabled, so that it runs only
// when a test asks for it by name (and ctest lists it as disabled, not skipped).
TEST(DecayPowProbe, DISABLED_PrintChoice) {
  if (!std::getenv("QOR_POW_PROBE")) GTEST_SKIP() << "runs only as a child of DecayPowChoice";
  const core::DecayPowChoice& c = core::decayPowChoice();
  std::printf("form=%s vector=%d selfCheckFailed=%d reason=%s\n", core::powFormName(c.form),
              c.vector, c.selfCheckFailed, c.reason.c_str());
}

// The probe's line up to the reason's text (all of it where it ends in a newline), on a
// processor with AVX-512 and on one with AVX2 only, and a part of the reason on both.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> env;
  const char* withAvx512;
  const char* withAvx2Only;
  const char* reasonHas;
};

// The C library's build of pow without FMA is what a process gets whose tunables hide
// AVX2 and FMA from the library.
const char* kPlainLibrary = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA";
#define LACKS_AVX512 \
  "the processor lacks AVX-512F (or its operating system does not save its registers)"

const ChoiceCase kChoices[] = {
    {"UnsetUsesTheWidestForm", {"QOR_VECTOR_POW"},
     "form=AVX-512 vector=1 selfCheckFailed=0 reason=\n",
     "form=AVX2 vector=1 selfCheckFailed=0 reason=the AVX-512 pow is off: " LACKS_AVX512 "\n", ""},
    {"AutoUsesTheWidestForm", {"QOR_VECTOR_POW=auto"},
     "form=AVX-512 vector=1 selfCheckFailed=0 reason=\n",
     "form=AVX2 vector=1 selfCheckFailed=0 reason=the AVX-512 pow is off: " LACKS_AVX512 "\n", ""},
    {"OffUsesTheScalarForm", {"QOR_VECTOR_POW=off"},
     "form=scalar vector=0 selfCheckFailed=0 reason=the vector pow is off: QOR_VECTOR_POW=off\n",
     "form=scalar vector=0 selfCheckFailed=0 reason=the vector pow is off: QOR_VECTOR_POW=off\n",
     ""},
    {"UnknownSettingCountsAsAuto", {"QOR_VECTOR_POW=fast"},
     "form=AVX-512 vector=1 selfCheckFailed=0 reason=QOR_VECTOR_POW=fast is not off, on, auto, "
     "avx2 or avx512 and counts as auto\n",
     "form=AVX2 vector=1 selfCheckFailed=0 reason=the AVX-512 pow is off: " LACKS_AVX512 "; ",
     "QOR_VECTOR_POW=fast is not off, on, auto, avx2 or avx512 and counts as auto"},
    {"Avx2ForcesTheFourLaneForm", {"QOR_VECTOR_POW=avx2"},
     "form=AVX2 vector=1 selfCheckFailed=0 reason=the AVX-512 pow is off: QOR_VECTOR_POW=avx2\n",
     "form=AVX2 vector=1 selfCheckFailed=0 reason=\n", ""},
    {"Avx512ForcesTheEightLaneForm", {"QOR_VECTOR_POW=avx512"},
     "form=AVX-512 vector=1 selfCheckFailed=0 reason=\n",
     "form=AVX2 vector=1 selfCheckFailed=0 reason=QOR_VECTOR_POW=avx512 cannot be had: "
     LACKS_AVX512 "\n", ""},
    {"LibraryWithoutFmaKeepsTheScalarForm", {"QOR_VECTOR_POW", kPlainLibrary},
     "form=scalar vector=0 selfCheckFailed=1 reason=the vector pow is off: pow(2.71828, ",
     "form=scalar vector=0 selfCheckFailed=1 reason=the vector pow is off: pow(2.71828, ",
     "the C library's"},
    {"OnKeepsTheWidestFormAgainstTheCheck", {"QOR_VECTOR_POW=on", kPlainLibrary},
     "form=AVX-512 vector=1 selfCheckFailed=1 reason=the vector pow is on by QOR_VECTOR_POW=on "
     "although pow(2.71828, ",
     "form=AVX2 vector=1 selfCheckFailed=1 reason=the vector pow is on by QOR_VECTOR_POW=on "
     "although pow(2.71828, ",
     "the C library's"},
    {"Avx2KeepsItsFormAgainstTheCheck", {"QOR_VECTOR_POW=avx2", kPlainLibrary},
     "form=AVX2 vector=1 selfCheckFailed=1 reason=the AVX2 pow is on by QOR_VECTOR_POW=avx2 "
     "although pow(2.71828, ",
     "form=AVX2 vector=1 selfCheckFailed=1 reason=the AVX2 pow is on by QOR_VECTOR_POW=avx2 "
     "although pow(2.71828, ",
     "the C library's"},
    {"Avx512KeepsItsFormAgainstTheCheck", {"QOR_VECTOR_POW=avx512", kPlainLibrary},
     "form=AVX-512 vector=1 selfCheckFailed=1 reason=the AVX-512 pow is on by "
     "QOR_VECTOR_POW=avx512 although pow(2.71828, ",
     "form=scalar vector=0 selfCheckFailed=1 reason=the vector pow is off: pow(2.71828, ",
     "the C library's"},
};
#undef LACKS_AVX512

class DecayPowChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DecayPowChoice, FreshProcessChoosesAsTheSettingsSay) {
  if (const std::string why = lacking(core::PowForm::avx2); !why.empty()) GTEST_SKIP() << why;
  const ChoiceCase& c = GetParam();
  std::vector<std::string> env = c.env;
  env.push_back("QOR_POW_PROBE=1");
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const testing_support::ProgramResult r = testing_support::runProgram(
      {{self, "--gtest_filter=DecayPowProbe.DISABLED_PrintChoice",
        "--gtest_also_run_disabled_tests", "--gtest_brief=1"},
       "",
       env});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string expected =
      core::powFormSupported(core::PowForm::avx512) ? c.withAvx512 : c.withAvx2Only;
  const std::size_t at = r.out.find("form=");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string line = r.out.substr(at, r.out.find('\n', at) + 1 - at);
  EXPECT_EQ(line.substr(0, expected.size()), expected) << line;
  EXPECT_NE(line.find(c.reasonHas), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(FixedBasePow, DecayPowChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The plug-in run by the batch host on the bundled example: where the self-check keeps
// the scalar pow, its results are those of the scalar pow (the same run with the
// vector form switched off), and DebugLevel 1 or more says why in one line.
struct FallbackCase {
  const char* name;
  bool plainLibrary;  // the C library's pow without FMA
  int debugLevel;
  bool explained;  // one line "MyModel: the vector pow is off: ..." on standard error
};

const FallbackCase kFallbacks[] = {
    {"PlainLibraryAtDebugLevelOneSaysWhy", true, 1, true},
    {"PlainLibraryAtDebugLevelZeroIsSilent", true, 0, false},
    {"FmaLibraryAtDebugLevelOneIsSilent", false, 1, false},
};

class VectorPowFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(VectorPowFallback, GivesTheScalarResultsAndSaysWhyOnlyWhenAsked) {
  if (const std::string why = lacking(core::PowForm::avx2); !why.empty()) GTEST_SKIP() << why;
  const FallbackCase& c = GetParam();
  testing_support::ModelDir dir;
  dir.copyExample();
  std::string view = dir.read("view.v");
  const std::size_t key = view.find("DebugLevel: 0");
  ASSERT_NE(key, std::string::npos) << view;
  view.replace(key, 13, "DebugLevel: " + std::to_string(c.debugLevel));
  auto run = [&](const char* vectorPow) {
    dir.write("view.v", view);
    std::vector<std::string> env = {"DISPLAY", std::string("QOR_VECTOR_POW=") + vectorPow};
    env.push_back(c.plainLibrary ? kPlainLibrary : "GLIBC_TUNABLES");
    testing_support::ProgramResult r = testing_support::runProgram(
        {{testing_support::binaryDir() + "/qorhost", "--batch", "--quiet", dir.path()}, "",
         env});
    r.out += "\n--- out.csv\n" + dir.read("out.csv");
    return r;
  };
  const testing_support::ProgramResult scalar = run("off");
  const testing_support::ProgramResult chosen = run("auto");
  ASSERT_EQ(scalar.status, 0) << scalar.err;
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.out, scalar.out);
  const std::string line = "MyModel: the vector pow is off: pow(2.71828, ";
  std::size_t lines = 0;
  for (std::size_t at = chosen.err.find(line); at != std::string::npos;
       at = chosen.err.find(line, at + 1))
    ++lines;
  EXPECT_EQ(lines, c.explained ? 1u : 0u) << chosen.err;
  EXPECT_EQ(scalar.err.find("vector pow"), std::string::npos) << scalar.err;
}

INSTANTIATE_TEST_SUITE_P(FixedBasePow, VectorPowFallback, ::testing::ValuesIn(kFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
