#pragma once
// Benjamini-Hochberg q-values: of m p-values (NaN left out, their q NaN), the one of
// rank i in increasing order gets q = min over ranks j >= i of min(1, m p(j) / j). A
// record is called at false discovery rate Q where q <= Q.
//
// Threading: reentrant.

#include <vector>

namespace study {

std::vector<double> benjaminiHochberg(const std::vector<double>& p);

}  // namespace study
