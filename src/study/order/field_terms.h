#pragma once
// The field's own placement law as the noise of the order model: each organ of a block,
// in a path's order, is placed by the law of the inhibition that the organs older than
// it exert (inference/placement_law.h), on the plug-in's window and ring.
//
// A block's organs at positions start .. start + length - 1 of the reconstructed record
// (0 at the apex; the acting organs are the older ones, at higher positions) hold the
// measured organs in the block's initiation order; so do the organs of the block after
// it (toward the base), whose state the term is given; the organs beyond that block are
// taken in measured order, which holds the same organs, each at most two places from
// its own. An organ takes the azimuth it was measured with and the age of the position
// it stands at (ages stay with positions, as in the reordered input file). The organ
// at position p is analysed as the plug-in analyses position p (core/window.h: when at
// least MinPrims follow it, with at most MaxPrims acting); every path has the same
// analysed positions, so paths compare on equal terms. The first organ of a
// co-initiated pair is placed by the field of the organs older than the pair, at its
// partner's age, without its partner acting: both organs of a node see one field.
// An analysis that says nothing (core/informative.h) counts log(1 / 2 pi), the law's
// density where every position is alike.
//
// Threading: a FieldTerms is read-only once made.

#include <cstddef>
#include <string>
#include <vector>

#include "study/inference/placement_law.h"
#include "study/order/reorder_states.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

namespace study::order {

// The state after the record's last block: nothing older.
constexpr int kEndOfRecord = static_cast<int>(kStateCount);

// The field's parameters: the analysis's (alpha, beta, Distance, RingPoints, MinPrims,
// MaxPrims) and the placement law's (T, lapse).
struct FieldNoise {
  StudyParameters parameters;
  inference::PlacementLaw law;
};

// The field's parameters of a fit's table (fit.csv, as `qorstudy fit` writes it: one row
// per parameter, its estimate in the column estimate): alpha, beta and Distance replace
// those of `p`, and the temperature and the lapse are the law's. Throws StudyError for a
// table that cannot be read or lacks one of the five, or an estimate out of its range.
FieldNoise fieldNoiseOfFit(const std::string& fitCsv, StudyParameters p);

class FieldTerms {
 public:
  // Every term of `record` (at least one organ). Throws StudyError for a RingPoints below 1.
  FieldTerms(const std::vector<core::Primordium>& prims, const FieldNoise& noise);

  std::size_t organs() const { return organs_; }
  // The log density of the analysed organs of block `state` at `start`, the block after
  // it in state `next` (kEndOfRecord when the block ends the record); -infinity where
  // the blocks do not fit.
  double blockTerm(int state, std::size_t start, int next) const;
  int analyses() const { return analyses_; }

 private:
  std::size_t organs_;
  std::vector<double> terms_;  // [start][state][next]
  int analyses_ = 0;
};

}  // namespace study::order
