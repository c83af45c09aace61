// One step: load a record when none is, choose the analysis window, analyse.

#include <limits>

#include "model.h"

void MyModel::step() {
  if (curPrim == 0) {
    if (inFile.eof()) return;
    prims.clear();
    if (!readRecord()) return;
  }
  // In 64 bits, so that extreme MinPrims and MaxPrims cannot overflow the sums.
  const long long count = static_cast<long long>(prims.size());
  // A very negative MinPrims lets curPrim run on past the record's end; the record
  // ends where curPrim could not be advanced after the analysis.
  if (curPrim == std::numeric_limits<int>::max() ||
      curPrim + static_cast<long long>(minPrims) >= count) {
    curPrim = 0;
    prims.clear();
    return;
  }
  long long last = curPrim + static_cast<long long>(maxPrims);
  if (last >= count) last = count - 1;
  lastPrim = static_cast<int>(last);
  analyse();
  ++curPrim;
}
