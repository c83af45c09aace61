// Reading the model's parameters from "view.v".

#include <cmath>
#include <iostream>

#include "core/fixed_base_pow.h"
#include "host/err.h"
#include "host/parms.h"
#include "model/model.h"

namespace {

// Above this many sectors a disk takes long enough to draw (tens of nanoseconds a
// vertex) that a picture of a window of primordia takes seconds.
constexpr int kCostlySectors = 1000000;

// Values that are read well but make the view useless or slow, said once at start
// rather than left for the user to find in an empty or frozen window.
void warnOfTheView(bool zoomRead, double zoomRadius, int primSect) {
  if (zoomRead && !(std::isfinite(zoomRadius) && zoomRadius > 0))
    util::err << "MyModel: ZoomRadius " << zoomRadius
              << " is no positive finite radius: the camera frames no region around the "
                 "ring and the view shows nothing of the analysis\n"
              << Qt::flush;
  if (primSect > kCostlySectors)
    util::err << "MyModel: PrimSect " << primSect << " draws every disk with "
              << static_cast<long long>(primSect) + 2
              << " vertices, so each picture takes seconds or more; a few dozen sectors make "
                 "a round disk\n"
              << Qt::flush;
}

}  // namespace

void MyModel::readParms() {
  util::Parms parms("view.v", 1);
  // The order is that of the parameter file's documentation; each read is independent
  // of the others, so a bad key never keeps the next ones from being read.
  parms("Main", "InFile", inFileName);
  parms("Main", "OutFile", outFileName);
  parms("Main", "DebugLevel", debugLevel);
  const bool zoomRead = parms("Main", "ZoomRadius", zoomRadius);
  parms("Main", "MinPrims", minPrims);
  parms("Main", "MaxPrims", maxPrims);
  parms("Main", "Distance", distance);
  parms("Main", "BackColor", backColor);
  parms("Main", "RingColor", ringColor);
  parms("Main", "PrimColor", primColor);
  parms("Main", "P1Color", p1Color);
  parms("Main", "PrimSize", primSize);
  parms("Main", "PrimSect", primSect);
  parms("Main", "RingPoints", ringPoints);
  parms("Main", "InhibScale", inhibScale);
  parms("Main", "idPrimColor", idPrimColor);
  parms("Main", "alpha", alpha);
  parms("Main", "beta", beta);
  // A misspelt key shows otherwise only as the missing one.
  parms.reportUnusedKeys();
  warnOfTheView(zoomRead, zoomRadius, primSect);
  // The analysis keeps the C library's scalar pow where its vector form disagreed with
  // it at start-up: the same numbers, only slower, so said only to who asks, once, and
  // not on util::err, which counts problems (the run's exit status) and this is none.
  static bool vectorPowExplained = false;
  if (debugLevel >= 1 && !vectorPowExplained && core::decayPowChoice().selfCheckFailed) {
    vectorPowExplained = true;
    std::cerr << "MyModel: " << core::decayPowChoice().reason << std::endl;
  }
}
