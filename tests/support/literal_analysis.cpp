/*
 * Computes the analysis directly from its formulas, as the reference that other implementations
 * are compared with. Primordia are placed in the plane, their inhibition is summed at each point
 * of the unit ring for the least and greatest values, and then at the analysed primordium itself.
 * One version works on a MyModel, writing positions and bestAngle into it and a line to each
 * stream; the other takes a plain window and returns everything.
 */
#include "support/literal_analysis.h"

#include <cmath>

namespace testing_support {

namespace {

// The position that placement gives primordium i of a window analysing primordium c.
void placed(const MyModel& m, int i, int c, double& x, double& y) {
  const VertexData& p = *m.prims[i];
  // The analysed primordium lands at radius 1; one whose age is 2 greater, at distance 0.5, lands
  // at radius 2.
  const double r = (p.age - m.prims[c]->age) * m.distance + 1;
  x = std::cos(p.angle) * r;
  y = std::sin(p.angle) * r;
}

double inhibitionAt(const MyModel& m, double px, double py, Positions positions) {
  const int c = m.curPrim;
  double sum = 0;
  // Starts after c, so the analysed primordium doesn't inhibit itself.
  for (int j = c + 1; j <= m.lastPrim; ++j) {
    double xj = m.prims[j]->x, yj = m.prims[j]->y;
    if (positions == Positions::Recomputed) placed(m, j, c, xj, yj);
    const double d = std::sqrt((px - xj) * (px - xj) + (py - yj) * (py - yj));
    // Keep the rounded base and the two separate powers: std::exp or a single combined exponent
    // would change the resulting doubles.
    sum += std::pow(2.71828, -m.alpha * d) *
           std::pow(2.71828, -m.beta * (m.prims[j]->age - m.prims[c]->age));
  }
  return sum;
}

}  // namespace

LiteralResult literalAnalysis(MyModel& m, std::ostream& csv, std::ostream& out,
                              Positions positions) {
  const int c = m.curPrim;
  const int l = m.lastPrim;
  // Has to come before the sums, which read these stored positions unless they are to be
  // recomputed.
  for (int i = c; i <= l; ++i) placed(m, i, c, m.prims[i]->x, m.prims[i]->y);

  LiteralResult r;
  // With no ring points, least stays 1e101, greatest stays 0 and the model keeps its earlier
  // bestAngle.
  r.least = 1e101;
  r.greatest = 0;
  for (int k = 0; k < m.ringPoints; ++k) {
    const double phi = 6.283 * k / m.ringPoints;
    const double s = inhibitionAt(m, std::cos(phi), std::sin(phi), positions);
    // The strict comparison lets the first of equal sums win, so a ring of ties yields angle 0.
    if (s < r.least) {
      r.least = s;
      m.bestAngle = phi;
    }
    if (s > r.greatest) r.greatest = s;
  }
  // The condition also keeps an empty window, whose c may lie past the record's end, from indexing
  // prims.
  r.actual = l > c ? inhibitionAt(m, m.prims[c]->x, m.prims[c]->y, positions) : 0.0;

  csv << m.dataId << "," << c << "," << l - c << "," << r.least << "," << r.greatest << ","
      << r.actual << "," << std::endl;
  // Unlike the csv line, this one ends in a ratio. When nothing acts on a ring that has points, it
  // is 0 / 0, a NaN.
  out << m.dataId << "," << c << "," << l - c << "," << r.least << "," << r.greatest << ","
      << r.actual << "," << r.actual / r.least << std::endl;
  return r;
}

LiteralWindow literalWindow(const std::vector<core::Primordium>& window,
                            const core::AnalysisParameters& p) {
  LiteralWindow r;
  const int n = static_cast<int>(window.size());
  for (int i = 0; i < n; ++i) {
    const double radius = (window[i].age - window[0].age) * p.distance + 1;
    r.placed.push_back({std::cos(window[i].angle) * radius, std::sin(window[i].angle) * radius});
  }
  auto inhibition = [&](double px, double py) {
    double sum = 0;
    for (int j = 1; j < n; ++j) {
      const double d = std::sqrt((px - r.placed[j].x) * (px - r.placed[j].x) +
                                 (py - r.placed[j].y) * (py - r.placed[j].y));
      sum += std::pow(2.71828, -p.alpha * d) *
             std::pow(2.71828, -p.beta * (window[j].age - window[0].age));
    }
    return sum;
  };
  r.least = 1e101;
  r.greatest = 0;
  for (int k = 0; k < p.ringPoints; ++k) {
    const double phi = 6.283 * k / p.ringPoints;
    const double s = inhibition(std::cos(phi), std::sin(phi));
    // Stored in order of k, so bestPoint is an index into ringSums.
    r.ringSums.push_back(s);
    if (s < r.least) {
      r.least = s;
      r.bestPoint = k;
      r.bestAngle = phi;
    }
    if (s > r.greatest) r.greatest = s;
  }
  r.actual = n > 1 ? inhibition(r.placed[0].x, r.placed[0].y) : 0.0;
  return r;
}

}  // namespace testing_support
