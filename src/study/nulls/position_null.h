#pragma once
// The position null: is each organ better placed than at a uniformly random angle,
// given the older organs?
//
// Were each organ placed at an angle uniform on the circle, whatever the older organs
// did, its share_below would be (up to the ring's sampling) uniform on (0, 1) and as
// likely below 0.5 as above, independently of every other organ. The test is the
// one-sided exact sign test of that: of the n informative analyses whose share_below is
// not exactly 0.5, k lie below 0.5, and p_position = P(X >= k) for X binomial(n, 1/2).
// No simulation: p has no Monte Carlo error. Per record it takes the record's analyses;
// the pooled row takes every informative analysis of every record (under this null the
// organs are independent by construction). It is the weak null: any inhibitory
// pattern beats it.
//
// Threading: reentrant.

#include <cstddef>
#include <vector>

#include "study/measure/organ_measures.h"
#include "study/measure/record_summary.h"

namespace study {

// P(X >= below) for X binomial(below + above, 1/2); NaN when both are 0.
double signTestP(std::size_t below, std::size_t above);

// Fills belowHalf, aboveHalf and pPosition of the summaries (the records' rows in
// record order, then the pooled row).
void applyPositionNull(const std::vector<std::vector<OrganMeasures>>& measures,
                       std::vector<RecordSummary>& summaries);

}  // namespace study
