#pragma once
// Random analysis windows, one table for both layers that analyse them: the core
// (core::Analyser, tests/core/core_analysis_test.cpp) and the model (MyModel::analyse,
// tests/core/analysis_identity_test.cpp), each against the literal formulation
// (literal_analysis.h), so that both give the formulas' doubles on the same windows,
// edge cases included.

#include <ostream>
#include <random>
#include <vector>

#include "core/record.h"

namespace testing_support {

// How a row's records order their ages.
enum class Ages {
  Rising,     // about one apart, now and then two neighbours swapped
  Shuffled,   // any order: radii below 1, zero and negative
  ZeroRadii,  // some primordia exactly 1 / distance younger than the first: radius 0
  AtCentre,   // every acting primordium at the origin: all ring sums equal
};

struct AnalysisCase {
  const char* name;
  Ages ages;
  int primordia;             // in each record
  int minActing, maxActing;  // a window's acting primordia, drawn from this range
                             // (clipped at the record's end); -1: an empty window
  int ringPoints;
  double distance, alpha, beta;
  unsigned seed;    // of the random windows: a failure names it and the window
  bool pastTheEnd;  // one window in 16 is the empty one past the record's end that a
                    // negative MinPrims makes
};

inline void PrintTo(const AnalysisCase& c, std::ostream* os) {
  *os << c.name << ", seed " << c.seed;
}

inline const AnalysisCase kAnalysisCases[] = {
    {"spirals on a fine ring", Ages::Rising, 60, 0, 50, 360, 0.12, 2.5, 0.4, 20261221, true},
    {"spirals, many acting", Ages::Rising, 80, 0, 70, 36, 0.3, 1, 0.1, 20261222, true},
    {"ring of one point", Ages::Rising, 12, 0, 10, 1, 1, 1, 1, 20261223, true},
    {"ring of seven points", Ages::Shuffled, 12, 0, 10, 7, 1, 1, 1, 20261224, true},
    {"no ring points", Ages::Rising, 12, 0, 10, 0, 1, 1, 1, 20261225, true},
    {"ages out of order", Ages::Shuffled, 30, 0, 20, 36, 0.5, 2, 0.5, 20261226, true},
    {"negative radii", Ages::Shuffled, 30, 0, 20, 36, 3, 1.5, 0.2, 20261227, true},
    {"zero radii", Ages::ZeroRadii, 20, 0, 15, 36, 0.5, 1, 1, 20261228, true},
    {"sums too small for the stream's format", Ages::Rising, 20, 0, 15, 36, 0.12, 90, 3,
     20261229, true},
    {"growing factors overflow", Ages::Rising, 20, 0, 15, 7, 1, -400, -40, 20261230, true},
    {"ring too large to keep its tables", Ages::Rising, 6, 0, 2, 70001, 0.12, 2.5, 0.4,
     20261231, true},
    {"FineRing", Ages::Rising, 11, 10, 10, 360, 0.12, 2.5, 0.4, 20261301, false},
    {"ManyActing", Ages::Rising, 51, 50, 50, 36, 0.3, 1, 0.1, 20261302, false},
    {"OnePoint", Ages::Rising, 6, 5, 5, 1, 1, 1, 1, 20261303, false},
    {"TwoPoints", Ages::Rising, 6, 5, 5, 2, 1, 1, 1, 20261304, false},
    {"ThreePoints", Ages::Shuffled, 6, 5, 5, 3, 1, 1, 1, 20261305, false},
    {"NoRingPointsFiveActing", Ages::Rising, 6, 5, 5, 0, 1, 1, 1, 20261306, false},
    {"NegativeRingPoints", Ages::Rising, 6, 5, 5, -4, 1, 1, 1, 20261307, false},
    {"NothingActs", Ages::Rising, 1, 0, 0, 36, 0.12, 2.5, 0.4, 20261308, false},
    {"EmptyWindow", Ages::Rising, 0, -1, -1, 36, 0.12, 2.5, 0.4, 20261309, false},
    {"NegativeRadiiTwentyActing", Ages::Shuffled, 21, 20, 20, 36, 3, 1.5, 0.2, 20261310, false},
    {"TiesOnTheRing", Ages::AtCentre, 5, 4, 4, 36, 0.5, 1, 1, 20261311, false},
    {"OverflowingFactors", Ages::Rising, 16, 15, 15, 7, 1, -400, -40, 20261312, false},
    {"RingTooLargeForTables", Ages::Rising, 3, 2, 2, 70001, 0.12, 2.5, 0.4, 20261313, false},
};

// A record and the window of it analysed: primordia curPrim .. lastPrim, empty when
// lastPrim < curPrim (curPrim may then lie past the record's end).
struct AnalysisWindow {
  std::vector<core::Primordium> prims;
  int curPrim = 0, lastPrim = 0;

  // The window alone, the analysed primordium first, as the core takes it.
  std::vector<core::Primordium> window() const;
};

// The next random window of row `c` from `rng`.
AnalysisWindow randomAnalysisWindow(const AnalysisCase& c, std::mt19937_64& rng);

}  // namespace testing_support
