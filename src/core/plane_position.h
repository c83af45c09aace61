#pragma once
// Where the analysis puts a primordium in the plane of the unit ring: at its angle, at
// radius (age - age0) x distance + 1 from the centre, age0 being the analysed
// primordium's age. The one formula of the analyser (analysis.cpp) and the grid
// analyser (grid_analysis.cpp), so that both give the same doubles.

#include <cmath>

#include "core/record.h"

namespace core {

inline void planePosition(const Primordium& q, double age0, double distance, double& x,
                          double& y) {
  const double r = (q.age - age0) * distance + 1;
  x = std::cos(q.angle) * r;
  y = std::sin(q.angle) * r;
}

}  // namespace core
