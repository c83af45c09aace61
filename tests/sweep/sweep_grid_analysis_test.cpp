// The shared analysis of a sweep against the plain one: for every beta and window
// length, GridAnalyser gives the very doubles (bit patterns compared) that
// core::Analyser gives for the window cut to that length with that beta, sums of the
// ring included.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/grid_analysis.h"

namespace {

// One window with a grid of betas and lengths. Every pair of the two lists is compared, so an
// empty list leaves nothing to compare and checks only that the shared analysis copes with it.
struct GridCase {
  const char* name;
  int size;         // primordia in the window, the analysed one included
  int ringPoints;
  double distance;
  double alpha;
  std::vector<double> betas;
  // The window lengths asked for, not counting the analysed primordium; they may repeat, be
  // unsorted, negative or longer than the window.
  std::vector<int> acting;
  bool equalAges = false;  // every acting primordium of the analysed one's age
};

const GridCase kCases[] = {
    {"BundledExampleLike", 11, 360, 0.12, 2.5, {0.1, 0.4, 0.7, 1.0}, {10, 3, 7, 5}},
    {"WindowLengthsRepeatedAndUnsorted", 9, 97, 0.3, 1.5, {0.4, 0.2}, {8, 2, 8, 0, 2}},
    {"LengthsBeyondTheWindowAndNegative", 5, 40, 1, 1, {1}, {-3, 0, 4, 9, 100}},
    {"NothingActs", 1, 12, 1, 1, {0.5, 2}, {0, 3}},
    {"EmptyWindow", 0, 12, 1, 1, {0.5}, {0, 2}},
    {"NoRingPoints", 6, 0, 1, 1, {0.5, 1}, {5, 2}},
    {"NegativeRingPoints", 6, -4, 1, 1, {0.5}, {5}},
    {"OneRingPoint", 6, 1, 0.5, 2, {0.5, 1}, {5, 1}},
    {"TwoRingPoints", 6, 2, 0.5, 2, {0.5}, {5, 3}},
    {"ThreeRingPoints", 6, 3, 0.5, 2, {0.5}, {5, 3}},
    {"TailBlockOfOddSize", 7, 131, 0.2, 3, {0.3, 0.9}, {6, 4}},
    {"RingTooLargeToKeep", 4, 70001, 0.2, 3, {0.3, 0.9}, {3, 1}},
    {"BetaZeroAndNegative", 8, 50, 0.2, 1, {0, -0.5, -800}, {7, 4}},
    {"AlphaNegativeOverflows", 8, 50, 0.2, -900, {0.5}, {7, 2}},
    {"AlphaZero", 8, 50, 0.2, 0, {0.5}, {7, 2}},
    {"NegativeDistancePlacesOpposite", 8, 64, -0.7, 1.2, {0.4}, {7, 3}},
    {"EqualAgesTieTheRing", 5, 36, 0, 1, {0.4, 1}, {4, 2}, true},
    {"NoBetas", 5, 36, 0.1, 1, {}, {4}},
    {"NoLengths", 5, 36, 0.1, 1, {0.4}, {}},
};

class GridAnalysis : public ::testing::TestWithParam<GridCase> {};

// Equality of bit patterns tells 0 from -0 and lets a NaN match the same NaN, which == on doubles
// does not.
std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST_P(GridAnalysis, GivesThePlainAnalysisDoubles) {
  const GridCase& c = GetParam();
  // A fixed seed, so that a failing case fails again with the same window.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> divergence(100, 170);
  std::uniform_real_distribution<double> ageStep(0.3, 1.7);
  // At least one element, so that data() points at a primordium even for the empty window; the
  // analysers are still given size 0.
  std::vector<core::Primordium> window(std::max(c.size, 1));
  double age = 2.5, angle = 1.1;
  for (core::Primordium& q : window) {
    q.age = age;
    q.angle = angle;
    // Ages rise along the window, so a cut to its first entries keeps the youngest ones.
    if (!c.equalAges) age += ageStep(random);
    angle += divergence(random) / 360 * 3.1415 * 2;
  }

  core::GridParameters p;
  p.distance = c.distance;
  p.alpha = c.alpha;
  p.ringPoints = c.ringPoints;
  p.betas = c.betas;
  p.acting = c.acting;
  const std::size_t nb = c.betas.size(), na = c.acting.size();
  // A negative ring count must become 0 before it is a size: -4 converted to size_t would ask for
  // an enormous buffer.
  const std::size_t points = c.ringPoints > 0 ? c.ringPoints : 0;
  std::vector<core::AnalysisResult> shared(nb * na);
  // One block of ring sums per pair, betas outermost. With 4 lengths and 360 points, beta 1 with
  // length 2 starts at (1 * 4 + 2) * 360 = 2160.
  std::vector<double> sharedSums(nb * na * points);
  core::GridAnalyser grid;
  // Twice, so that the second run shows that nothing of the first leaks into it.
  for (int run = 0; run < 2; ++run)
    grid.analyse(window.data(), c.size, p, shared.data(), sharedSums.data());

  core::Analyser plain;
  std::vector<double> sums(points);
  for (std::size_t b = 0; b < nb; ++b)
    for (std::size_t a = 0; a < na; ++a) {
      SCOPED_TRACE("beta " + std::to_string(c.betas[b]) + ", acting " +
                   std::to_string(c.acting[a]));
      // The plain analyser is given the cut that the grid must make itself: in a window of 5, the
      // lengths -3, 0, 4, 9 and 100 become 0, 0, 4, 4 and 4.
      const int length = std::clamp(c.acting[a], 0, std::max(c.size - 1, 0));
      // The analysed primordium is counted again here, so length 4 gives size 5; an empty window
      // stays empty.
      const int size = c.size == 0 ? 0 : 1 + length;
      const core::AnalysisParameters ap{c.distance, c.alpha, c.betas[b], c.ringPoints};
      const core::AnalysisResult want = plain.analyse(window.data(), size, ap, nullptr, sums.data());
      const core::AnalysisResult& got = shared[b * na + a];
      EXPECT_EQ(bits(got.least), bits(want.least)) << got.least << " " << want.least;
      EXPECT_EQ(bits(got.greatest), bits(want.greatest)) << got.greatest << " " << want.greatest;
      EXPECT_EQ(bits(got.actual), bits(want.actual)) << got.actual << " " << want.actual;
      EXPECT_EQ(got.bestPoint, want.bestPoint);
      EXPECT_EQ(bits(got.bestAngle), bits(want.bestAngle));
      const double* gotSums = sharedSums.data() + (b * na + a) * points;
      std::size_t differing = 0;
      // Differences are counted rather than checked point by point, so a wrong ring of 70001
      // points gives one failure and not thousands.
      for (std::size_t k = 0; k < points; ++k) differing += bits(gotSums[k]) != bits(sums[k]);
      EXPECT_EQ(differing, 0u) << "ring sums differ";
    }
}

INSTANTIATE_TEST_SUITE_P(SharedWork, GridAnalysis, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
