// One step: load a record when none is, choose the analysis window, analyse.

#include "core/window.h"
#include "model/model.h"

void MyModel::step() {
  if (curPrim == 0) {
    if (inFile.eof()) return;
    prims.clear();
    if (!readRecord()) return;
  }
  // A very negative MinPrims lets curPrim run on past the record's end; the record
  // ends where curPrim could not be advanced after the analysis.
  if (!core::analysisWindow(curPrim, static_cast<long long>(prims.size()), minPrims, maxPrims,
                            lastPrim)) {
    curPrim = 0;
    prims.clear();
    return;
  }
  analyse();
  ++curPrim;
}
