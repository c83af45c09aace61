#pragma once
// The rim of a drawn disk: the steps j = 0, 1, ..., sectors, both ends included, none
// for a negative count, at the angles 6.283 * j / sectors.

namespace disk_rim {

// Calls step(j) for each rim step in order. The loop tests for the last step before
// it increments, so it ends for every count, INT_MAX included.
template <typename Step>
void forEachStep(int sectors, Step&& step) {
  if (sectors < 0) return;
  for (int j = 0;; ++j) {
    step(j);
    if (j == sectors) return;
  }
}

}  // namespace disk_rim
