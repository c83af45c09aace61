// The analysis of one window: placement, the inhibition on the ring and at the
// analysed primordium, and the result record.
//
// Every result must be the double that the plain formulas give, term by term and in
// the same order, so the speed-ups here are only ones that change no bit: the age
// factor of an acting primordium is the same for every ring point and is computed
// once per step, the ring's cosines and sines once per ring size, and the acting
// primordia's positions are copied into contiguous arrays.

#include <cmath>
#include <iostream>

#include "model.h"

namespace {

// 6.283, not 2*pi: stored results and every ring angle depend on this exact turn.
constexpr double kFullTurn = 6.283;
// 2.71828 raised with pow, not e or exp(): the stored results were made this way.
constexpr double kDecayBase = 2.71828;
// The least inhibition starts here, not at infinity, and is written as 1e+101 when no
// ring point is sampled.
constexpr double kNoLeast = 1e101;

}  // namespace

void MyModel::prepareRing() {
  if (scratch_.ringPoints == ringPoints) return;
  scratch_.ringPoints = ringPoints;
  const int n = ringPoints > 0 ? ringPoints : 0;
  scratch_.ringAngle.resize(n);
  scratch_.cosRing.resize(n);
  scratch_.sinRing.resize(n);
  for (int k = 0; k < n; ++k) {
    const double phi = kFullTurn * k / ringPoints;
    scratch_.ringAngle[k] = phi;
    scratch_.cosRing[k] = std::cos(phi);
    scratch_.sinRing[k] = std::sin(phi);
  }
}

double MyModel::inhibitionAt(double px, double py, int acting) const {
  const double* x = scratch_.x.data();
  const double* y = scratch_.y.data();
  const double* ageFactor = scratch_.ageFactor.data();
  double sum = 0;
  for (int j = 0; j < acting; ++j) {
    const double dx = px - x[j];
    const double dy = py - y[j];
    const double d = std::sqrt(dx * dx + dy * dy);
    sum += std::pow(kDecayBase, -alpha * d) * ageFactor[j];
  }
  return sum;
}

void MyModel::analyse() {
  const int c = curPrim;
  const int l = lastPrim;

  // The analysed primordium sits on the ring; the others lie further out by
  // `distance` per unit of age after it.
  for (int i = c; i <= l; ++i) {
    VertexData& p = *prims[i];
    const double r = (p.age - prims[c]->age) * distance + 1;
    p.x = std::cos(p.angle) * r;
    p.y = std::sin(p.angle) * r;
  }

  const int acting = l > c ? l - c : 0;
  scratch_.x.resize(acting);
  scratch_.y.resize(acting);
  scratch_.ageFactor.resize(acting);
  for (int j = 0; j < acting; ++j) {
    const VertexData& p = *prims[c + 1 + j];
    scratch_.x[j] = p.x;
    scratch_.y[j] = p.y;
    scratch_.ageFactor[j] = std::pow(kDecayBase, -beta * (p.age - prims[c]->age));
  }

  double least = kNoLeast;
  double greatest = 0;
  if (ringPoints >= 1) {
    prepareRing();
    for (int k = 0; k < ringPoints; ++k) {
      const double s = inhibitionAt(scratch_.cosRing[k], scratch_.sinRing[k], acting);
      // Strict comparisons: ties keep the earlier point and a NaN changes nothing.
      if (s < least) {
        least = s;
        bestAngle = scratch_.ringAngle[k];
      }
      if (s > greatest) greatest = s;
    }
  }
  // With no acting primordia the sum is 0 wherever the analysed primordium is, which
  // may lie past the record's end when MinPrims is negative.
  const double actual = acting > 0 ? inhibitionAt(prims[c]->x, prims[c]->y, acting) : 0.0;

  const int count = l - c;
  const bool writable = outFile.good();
  outFile << dataId << "," << c << "," << count << "," << least << "," << greatest << ","
          << actual << "," << std::endl;
  // A full disk or a vanished file would otherwise lose every later record silently;
  // a failed stream stays failed, so this is said once.
  if (writable && !outFile.good()) reportWriteFailure();
  std::cout << dataId << "," << c << "," << count << "," << least << "," << greatest << ","
            << actual << "," << actual / least << std::endl;
}
