// One step: load a record when none is, choose the analysis window, analyse.

#include "model.h"

void MyModel::step() {
  if (curPrim == 0) {
    if (inFile.eof()) return;
    prims.clear();
    if (!readRecord()) return;
  }
  // In 64 bits, so that extreme MinPrims and MaxPrims cannot overflow the sums.
  const long long count = static_cast<long long>(prims.size());
  if (curPrim + static_cast<long long>(minPrims) >= count) {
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
