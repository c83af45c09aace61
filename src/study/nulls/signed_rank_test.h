#pragma once
// The one-sided Wilcoxon signed-rank test that paired differences tend to be positive.
//
// Exact zeros are dropped; the others are ranked by absolute value, tied absolute
// values (exact double equality) sharing their mean rank. W+ is the sum of the ranks of
// the positive differences, and p = P(W+ >= observed) under the null that each
// difference's sign is + or - with probability 1/2 independently, given the ranks: the
// exact conditional distribution (enumerated over the ranks, mid-ranks included) up to
// kExactSignedRank differences, beyond that the normal approximation with mean
// sum(r) / 2, variance sum(r^2) / 4 and a continuity correction of 1/2.
//
// Threading: reentrant.

#include <vector>

namespace study {

constexpr int kExactSignedRank = 200;

// NaN when no difference is left (NaNs are left out as well).
double signedRankP(const std::vector<double>& differences);

}  // namespace study
