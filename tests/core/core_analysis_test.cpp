// The analysis core against the literal formulation: the least, greatest and actual
// inhibition, the best point and angle, the placed positions and every ring sum S(k),
// bit for bit, on the random windows of support/analysis_cases.h (which the model's
// analysis passes too), also when a change of beta reuses the kept distance factors;
// and the same bits when many threads analyse at once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "support/analysis_cases.h"
#include "support/literal_analysis.h"
#include "support/test_name.h"

using testing_support::AnalysisCase;
using testing_support::kAnalysisCases;
using testing_support::LiteralWindow;
using testing_support::literalWindow;
using testing_support::randomAnalysisWindow;
using testing_support::testNameOf;

namespace {

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (double v : values) bits.push_back(bitsOf(v));
  return bits;
}

std::vector<std::uint64_t> bitsOf(const std::vector<core::Point>& points) {
  std::vector<std::uint64_t> bits;
  for (const core::Point& p : points) {
    bits.push_back(bitsOf(p.x));
    bits.push_back(bitsOf(p.y));
  }
  return bits;
}

// A result and its ring sums against the literal formulation's, bit for bit.
void expectLiteralBits(const core::AnalysisResult& r, const std::vector<double>& sums,
                       const LiteralWindow& expected) {
  EXPECT_EQ(bitsOf(r.least), bitsOf(expected.least)) << r.least << " vs " << expected.least;
  EXPECT_EQ(bitsOf(r.greatest), bitsOf(expected.greatest));
  EXPECT_EQ(bitsOf(r.actual), bitsOf(expected.actual));
  EXPECT_EQ(r.bestPoint, expected.bestPoint);
  EXPECT_EQ(bitsOf(r.bestAngle), bitsOf(expected.bestAngle));
  EXPECT_EQ(bitsOf(sums), bitsOf(expected.ringSums));
}

class CoreAnalysis : public ::testing::TestWithParam<AnalysisCase> {};

// The results and the handed-out sums of random windows, against the literal
// formulation; one Analyser for them all, as the plug-in keeps one, so its kept ring
// tables are used too. Forty windows from the row's seed, the model's windows.
TEST_P(CoreAnalysis, SameBitsAsTheLiteralFormulation) {
  const AnalysisCase& c = GetParam();
  std::mt19937_64 rng(c.seed);
  const core::AnalysisParameters p{c.distance, c.alpha, c.beta, c.ringPoints};
  core::Analyser analyser;
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", window " + std::to_string(n));
    const std::vector<core::Primordium> w = randomAnalysisWindow(c, rng).window();
    const LiteralWindow expected = literalWindow(w, p);

    std::vector<double> sums(std::max(c.ringPoints, 0), std::nan(""));
    std::vector<core::Point> placed(w.size(), {std::nan(""), std::nan("")});
    const int size = static_cast<int>(w.size());
    const core::AnalysisResult r = analyser.analyse(w.data(), size, p, placed.data(), sums.data());
    expectLiteralBits(r, sums, expected);
    EXPECT_EQ(bitsOf(placed), bitsOf(expected.placed));

    // Without the sums and positions asked for: the same results.
    const core::AnalysisResult plain = analyser.analyse(w.data(), size, p);
    EXPECT_EQ(bitsOf(plain.least), bitsOf(r.least));
    EXPECT_EQ(bitsOf(plain.greatest), bitsOf(r.greatest));
    EXPECT_EQ(bitsOf(plain.actual), bitsOf(r.actual));
    EXPECT_EQ(plain.bestPoint, r.bestPoint);
  }
}

// The distance factors kept by one analysis, then resum for other betas: every result
// and ring sum the bits of the literal formulation at that beta, and keeping the
// factors changes nothing of the analysis that keeps them.
TEST_P(CoreAnalysis, ResumForAnotherBetaGivesTheLiteralBits) {
  const AnalysisCase& c = GetParam();
  std::mt19937_64 rng(c.seed + 1);
  const core::AnalysisParameters p{c.distance, c.alpha, c.beta, c.ringPoints};
  core::Analyser analyser;
  for (int n = 0; n < 10; ++n) {
    const std::vector<core::Primordium> w = randomAnalysisWindow(c, rng).window();
    const int size = static_cast<int>(w.size());
    std::vector<double> factors(core::keptFactorCount(size, c.ringPoints), std::nan(""));
    std::vector<double> kept(std::max(c.ringPoints, 0), std::nan(""));
    const core::AnalysisResult first =
        analyser.analyse(w.data(), size, p, nullptr, kept.data(), factors.data());
    const LiteralWindow atFirst = literalWindow(w, p);
    EXPECT_EQ(bitsOf(first.actual), bitsOf(atFirst.actual));
    EXPECT_EQ(bitsOf(kept), bitsOf(atFirst.ringSums));
    for (const double beta : {c.beta * 1.7 + 0.05, 0.0, c.beta}) {
      SCOPED_TRACE("window " + std::to_string(n) + ", beta " + std::to_string(beta));
      core::AnalysisParameters q = p;
      q.beta = beta;
      const LiteralWindow expected = literalWindow(w, q);
      std::vector<double> sums(std::max(c.ringPoints, 0), std::nan(""));
      // Analyses of other windows in between: resum reads nothing but its arguments.
      analyser.analyse(w.data(), std::min(size, 2), {1, 1, 1, 5});
      const core::AnalysisResult r = analyser.resum(w.data(), size, q, factors.data(), sums.data());
      expectLiteralBits(r, sums, expected);
      const core::AnalysisResult unsummed = analyser.resum(w.data(), size, q, factors.data());
      EXPECT_EQ(bitsOf(unsummed.least), bitsOf(r.least));
      EXPECT_EQ(unsummed.bestPoint, r.bestPoint);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, CoreAnalysis, ::testing::ValuesIn(kAnalysisCases),
                         [](const auto& info) { return testNameOf(info.param.name); });

TEST(CoreAnalysis, TiesKeepTheFirstRingPoint) {
  core::Analyser analyser;
  const core::Primordium w[] = {{0, 0}, {-2, 1}};  // the acting one at the origin
  const core::AnalysisResult r = analyser.analyse(w, 2, {0.5, 1, 1, 8});
  EXPECT_EQ(r.bestPoint, 0);
  EXPECT_EQ(r.bestAngle, 0.0);
  EXPECT_EQ(r.least, r.greatest);
}

TEST(CoreAnalysis, RingAngleIsTheShortTurnTimesKOverPoints) {
  EXPECT_EQ(bitsOf(core::ringAngle(1, 4)), bitsOf(6.283 * 1 / 4));
  EXPECT_EQ(bitsOf(core::ringAngle(359, 360)), bitsOf(6.283 * 359 / 360));
}

// Every analysis of one record read from its text, each result's bits in order.
std::vector<std::uint64_t> analyseRecord(const std::string& line,
                                         const core::AnalysisParameters& p) {
  core::RecordLine record;
  core::readRecordLine(line, record);
  core::Analyser analyser;
  std::vector<double> sums(p.ringPoints);
  std::vector<std::uint64_t> bits;
  const int n = static_cast<int>(record.prims.size());
  for (int c = 0; c + 1 < n; ++c) {
    const int size = std::min(n - c, 11);
    const core::AnalysisResult r =
        analyser.analyse(record.prims.data() + c, size, p, nullptr, sums.data());
    for (double v : {r.least, r.greatest, r.actual, r.bestAngle}) bits.push_back(bitsOf(v));
    for (double s : sums) bits.push_back(bitsOf(s));
  }
  return bits;
}

// Records read and analysed by eight threads at once, each with its own Analyser and
// RecordLine, give the bits that one thread gives. Run under ThreadSanitizer or
// AddressSanitizer this also shows that the core shares nothing between them.
TEST(CoreAnalysis, ThreadsGiveTheBitsOfOneThread) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> divergence(120, 160);
  std::vector<std::string> lines;
  for (int record = 1; record <= 32; ++record) {
    std::string line = std::to_string(record) + " 0";
    for (int i = 1; i < 40; ++i)
      line += " " + std::to_string(divergence(rng)) + " " + std::to_string(i);
    lines.push_back(line);
  }
  const core::AnalysisParameters p{0.12, 2.5, 0.4, 360};
  std::vector<std::vector<std::uint64_t>> alone;
  for (const std::string& line : lines) alone.push_back(analyseRecord(line, p));

  constexpr int kThreads = 8;
  std::vector<std::vector<std::uint64_t>> together(lines.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < lines.size(); i += kThreads)
        together[i] = analyseRecord(lines[i], p);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(together[i], alone[i]) << "record " << i + 1;
}

}  // namespace
