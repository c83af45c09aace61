// Reading the model's parameters from "view.v".

#include "host/parms.h"
#include "model.h"

void MyModel::readParms() {
  util::Parms parms("view.v", 1);
  // The order is that of the parameter file's documentation; each read is independent
  // of the others, so a bad key never keeps the next ones from being read.
  parms("Main", "InFile", inFileName);
  parms("Main", "OutFile", outFileName);
  parms("Main", "DebugLevel", debugLevel);
  parms("Main", "ZoomRadius", zoomRadius);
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
}
