/*
 * Clips a window to its record: with count 10, first 7, minPrims 1 and maxPrims 5, last becomes 9,
 * not 12.
 */
#include "core/window.h"

#include <limits>

namespace core {

bool analysisWindow(int first, long long count, int minPrims, int maxPrims, int& last) {
  if (first == std::numeric_limits<int>::max() ||
      first + static_cast<long long>(minPrims) >= count)
    return false;
  long long l = first + static_cast<long long>(maxPrims);
  if (l >= count) l = count - 1;
  last = static_cast<int>(l);
  return true;
}

}  // namespace core
