#pragma once
// The analysis of one window written as directly as its formulas read, with none of
// the model's speed-ups: the yardstick that the model's results must match bit for
// bit, and the baseline its speed is measured against.

#include <ostream>
#include <vector>

#include "core/analysis.h"
#include "model/model.h"

namespace testing_support {

struct LiteralResult {
  double least = 0;     // least inhibition on the ring
  double greatest = 0;  // greatest inhibition on the ring
  double actual = 0;    // inhibition at the analysed primordium
};

// Where the terms take the acting primordia's positions from.
enum class Positions {
  Recomputed,  // from age and angle, in every term, as placement defines them
  Placed,      // read back from the primordia once placement has written them
};

// Analyses m's window curPrim..lastPrim from m's parameters with the same effects as
// MyModel::analyse(), but writing the result record to `csv` and the analysis line to
// `out`: places the window's primordia (their x and y), updates m.bestAngle, and
// writes both lines with std::endl. Every term evaluates both of its powers and every
// ring point its cosine and sine, in the order the sums are written.
LiteralResult literalAnalysis(MyModel& m, std::ostream& csv, std::ostream& out,
                              Positions positions = Positions::Recomputed);

// The same for a window of the analysis core (window[0] analysed, the rest acting),
// with every ring point's sum S(k) as well: what core::Analyser::analyse must give.
struct LiteralWindow {
  double least = 0;
  double greatest = 0;
  double actual = 0;
  int bestPoint = -1;  // -1: no ring point became the least
  double bestAngle = 0;
  std::vector<double> ringSums;     // S(0) .. S(ringPoints - 1)
  std::vector<core::Point> placed;  // the window's positions
};
LiteralWindow literalWindow(const std::vector<core::Primordium>& window,
                            const core::AnalysisParameters& p);

}  // namespace testing_support
