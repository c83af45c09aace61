// The view: clear colour and camera, and the picture of the last analysis.
//
// Immediate mode throughout, and the profile is evaluated afresh on every call: the
// picture depends only on what the last step left in the model.

#include <GL/gl.h>

#include <cmath>

#include "core/constants.h"
#include "model/disk_rim.h"
#include "host/viewer.h"
#include "model/model.h"

namespace {

// 6.283, not 2*pi, as in the analysis: the drawn ring is the sampled one.
using core::kFullTurn;
using core::kDecayBase;

// A fan of the centre and primSect + 1 rim vertices from angle 0 to 6.283. Since
// 6.283 falls short of a full turn the last rim vertex does not quite meet the first.
void disk(double cx, double cy, double radius, int sectors) {
  glBegin(GL_TRIANGLE_FAN);
  glVertex2d(cx, cy);
  disk_rim::forEachStep(sectors, [&](int j) {
    const double a = kFullTurn * j / sectors;
    glVertex2d(cx + radius * std::cos(a), cy + radius * std::sin(a));
  });
  glEnd();
}

void lineFromCentre(double x, double y) {
  glLineWidth(2.0f);
  glBegin(GL_LINES);
  glVertex2d(0, 0);
  glVertex2d(x, y);
  glEnd();
}

}  // namespace

void MyModel::initDraw(Viewer* viewer) {
  glClearColor(static_cast<float>(backColor[0]), static_cast<float>(backColor[1]),
               static_cast<float>(backColor[2]), 1.0f);
  viewer->camera()->fitSphere(qglviewer::Vec(0, 0, 0), static_cast<float>(zoomRadius));
}

void MyModel::draw() {
  if (curPrim < 1) return;
  if (prims.empty()) return;

  // The analysed primordium, curPrim - 1, in its own colour; then the acting ones.
  for (int i = curPrim - 1; i <= lastPrim; ++i) {
    const VertexData& p = *prims[i];
    palette.useColor(i == curPrim - 1 ? p1Color : primColor, 1.0);
    disk(p.x, p.y, primSize, primSect);
    palette.useColor(primColor, 1.0);
    lineFromCentre(p.x, p.y);
  }

  const double bx = std::cos(bestAngle);
  const double by = std::sin(bestAngle);
  palette.useColor(idPrimColor, 1.0);
  lineFromCentre(bx, by);
  disk(bx, by, primSize, primSect);

  // The profile's age reference is the first acting primordium, so its own term has
  // the age factor 1; the analysis measures ages from the analysed one.
  glBegin(GL_LINE_LOOP);
  for (int k = 0; k < ringPoints; ++k) {
    const double t = kFullTurn * k / ringPoints;
    const double c = std::cos(t);
    const double s = std::sin(t);
    double sum = 0;
    for (int j = curPrim; j <= lastPrim; ++j) {
      const VertexData& p = *prims[j];
      const double d = std::sqrt((c - p.x) * (c - p.x) + (s - p.y) * (s - p.y));
      sum += std::pow(kDecayBase, -alpha * d) *
             std::pow(kDecayBase, -beta * (p.age - prims[curPrim]->age));
    }
    const double r = sum * inhibScale + 1.0f;
    glVertex2d(r * c, r * s);
  }
  glEnd();

  palette.useColor(ringColor, 1.0);
  glBegin(GL_LINE_LOOP);
  for (int k = 0; k < ringPoints; ++k) {
    const double t = kFullTurn * k / ringPoints;
    glVertex2d(std::cos(t), std::sin(t));
  }
  glEnd();
}
