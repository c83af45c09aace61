#pragma once
// The analysis of one window for many age decays and window lengths at once: every
// result is the double that Analyser::analyse gives for the same window cut to that
// length and the same beta, bit for bit.
//
// What is shared: the term of acting primordium j at a point is its distance factor
// pow(2.71828, -alpha * d) times its age factor pow(2.71828, -beta * (age(j) - age(0)));
// the distance factor does not depend on beta, so it is computed once and multiplied by
// each beta's age factor (the same two doubles multiplied). A window of m acting
// primordia sums the first m terms from 0 in the same order, so every shorter window's
// sum is a prefix of the longest one's and is taken on the way. Each extra beta or
// window length therefore costs a multiplication and an addition per term, not a pow.
//
// Threading: a GridAnalyser holds scratch space only and is used by one thread at a
// time; one per thread, any number at once.

#include <vector>

#include "core/aligned_doubles.h"
#include "core/analysis.h"
#include "core/record.h"

namespace core {

struct GridParameters {
  double distance = 0;  // as AnalysisParameters
  double alpha = 0;
  int ringPoints = 0;
  std::vector<double> betas;  // the age decays, each analysed
  std::vector<int> acting;    // window lengths: acting primordia, each at most the
                              // window's size - 1 (below 0 counts as 0)
};

class GridAnalyser {
 public:
  // Analyses `window[0 .. size - 1]` (window[0] the analysed primordium) for every beta
  // b and every window length a of `p`: results[b * p.acting.size() + a] receives what
  // Analyser::analyse(window, min(size, 1 + acting[a]), {distance, alpha, betas[b],
  // ringPoints}) returns (a length of 0 means nothing acts).
  // `ringSums`: null, or room for betas x acting x ringPoints doubles, in the same order
  // as `results`, which receive each analysis's S(0), S(1), ...
  void analyse(const Primordium* window, int size, const GridParameters& p,
               AnalysisResult* results, double* ringSums = nullptr);

 private:
  AlignedDoubles cos_, sin_;        // the ring's points, for ringPoints_ points
  int ringPoints_ = -1;
  std::vector<double> x_, y_;       // acting primordia, contiguous
  AlignedDoubles distanceFactor_;   // [j][i] for the current block of ring points
  AlignedDoubles actualFactor_;     // [j]: at the analysed primordium
  AlignedDoubles ageFactor_;        // [b][j]
  AlignedDoubles blockSums_;        // [a][i]: the block's sums of each window length
  std::vector<int> order_;               // window lengths' indices, shortest first
  std::vector<int> sortedLengths_;       // their lengths, in that order

  void prepareRing(int points);
};

}  // namespace core
