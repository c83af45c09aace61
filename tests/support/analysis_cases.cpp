/*
 * Draws a random record for one table row and picks the stretch of it to analyse, which window()
 * then cuts out. All randomness comes from the caller's generator, so equal seeds and equal call
 * sequences give equal windows, while an added or reordered draw shifts the later ones.
 */
#include "support/analysis_cases.h"

#include <algorithm>
#include <cmath>

namespace testing_support {

std::vector<core::Primordium> AnalysisWindow::window() const {
  if (lastPrim < curPrim) return {};
  return std::vector<core::Primordium>(prims.begin() + curPrim, prims.begin() + lastPrim + 1);
}

AnalysisWindow randomAnalysisWindow(const AnalysisCase& c, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> divergence(137.5, 10);
  AnalysisWindow w;
  const int n = c.primordia;
  double angle = 0, age = unit(rng) * 3;
  for (int i = 0; i < n; ++i) {
    core::Primordium p;
    p.angle = angle;
    switch (c.ages) {
      case Ages::Rising: p.age = age; break;
      case Ages::Shuffled: p.age = unit(rng) * n; break;
      case Ages::ZeroRadii: p.age = i % 3 == 2 ? -1 / c.distance : std::floor(unit(rng) * 8); break;
      case Ages::AtCentre: p.age = i == 0 ? age : w.prims[0].age - 1 / c.distance; break;
    }
    w.prims.push_back(p);
    angle += divergence(rng) / 360 * 3.1415 * 2;
    age += 0.7 + unit(rng) * 0.6;
  }
  if (c.ages == Ages::Rising && n >= 3 && rng() % 2 == 0) {
    // i runs from 1 to n - 2, so i + 1 stays inside the record and the first primordium keeps its
    // age.
    const std::size_t i = 1 + rng() % (w.prims.size() - 2);
    std::swap(w.prims[i].age, w.prims[i + 1].age);
  }
  // The analysed primordium below is the first one.
  if (c.ages == Ages::ZeroRadii) w.prims[0].age = 0;
  const bool first = c.ages == Ages::ZeroRadii || c.ages == Ages::AtCentre;
  // The modulus needs n above minActing: 11 primordia with 10 acting leave only start 0, and the
  // row with 0 and -1 gives curPrim 0, lastPrim -1.
  w.curPrim = first ? 0 : static_cast<int>(rng() % (n - c.minActing));
  const int acting = c.minActing + static_cast<int>(rng() % (c.maxActing - c.minActing + 1));
  w.lastPrim = std::min(w.curPrim + acting, n - 1);
  if (c.pastTheEnd && rng() % 16 == 0) {
    w.curPrim = n + static_cast<int>(rng() % 3);
    w.lastPrim = n - 1;
  }
  return w;
}

}  // namespace testing_support
