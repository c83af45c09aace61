#pragma once
// Whether one analysis says anything about where its organ should stand.
//
// An analysis is informative when something acts on the organ, at least one ring point
// was sampled and became the least, and the ring is not flat: greatest - least is more
// than 1e-12 * greatest. Where nothing acts every sum is 0; on a flat ring every
// position is as good as any other, so no measure of the organ's place on it (its
// share below, its normalised inhibition, its deviation from the least) means
// anything, and summaries, nulls, objectives and likelihoods leave such analyses out
// and count them. A NaN anywhere makes the difference a NaN, and the analysis
// uninformative.
//
// Threading: reentrant.

#include "core/analysis.h"

namespace core {

// The relative width below which a ring counts as flat.
constexpr double kFlatRing = 1e-12;

// `acting`: the primordia that act on the analysed one (the window's size - 1).
inline bool isInformative(const AnalysisResult& r, int acting) {
  return acting > 0 && r.bestPoint >= 0 && r.greatest - r.least > kFlatRing * r.greatest;
}

}  // namespace core
