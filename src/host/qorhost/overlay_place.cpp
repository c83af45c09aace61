#include "host/qorhost/overlay_place.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/constants.h"
#include "host/model.h"
#include "host/viewer.h"
#include "study/plot/free_place.h"

namespace {

// The window rectangle that a rectangle of the plane (z = 0) covers, whatever the
// camera's turn: the bounds of its four corners' projections.
QRectF projected(const qglviewer::Camera& camera, double x0, double y0, double x1, double y1) {
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const double x : {x0, x1})
    for (const double y : {y0, y1}) {
      const qglviewer::Vec p = camera.projectedCoordinatesOf(qglviewer::Vec(x, y, 0));
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

QPoint overlayPlace(const qglviewer::Camera& camera, const QSize& window, const QSize& box,
                    const ShownOrgan& organ, double radius) {
  if (!organ.placed) return QPoint(0, 0);
  const double r = std::fabs(radius);
  std::vector<QRectF> organs;
  auto disk = [&](const core::Point& c) {
    // A pixel more on each side: the rim of a disk as it is drawn.
    organs.push_back(projected(camera, c.x - r, c.y - r, c.x + r, c.y + r).adjusted(-1, -1, 1, 1));
  };
  for (const core::Point& p : organ.organs) disk(p);
  if (organ.hasBest) disk(organ.best);
  // The ring, as the chords between 64 of its points.
  std::vector<QRectF> ring;
  const int chords = 64;
  for (int k = 0; k < chords; ++k) {
    const double a = core::kFullTurn * k / chords, b = core::kFullTurn * (k + 1) / chords;
    ring.push_back(projected(camera, std::cos(a), std::sin(a), std::cos(b), std::sin(b)));
  }
  const QRectF place = study::freePlace(QRectF(QPointF(0, 0), QSizeF(window)), QSizeF(box),
                                        organs, ring, true);
  return QPoint(static_cast<int>(std::floor(place.left())), static_cast<int>(std::floor(place.top())));
}

void keepOverlayClearOf(Viewer& viewer, const ShownOrgan& organ, double radius) {
  viewer.setOverlayPlacer([&viewer, &organ, radius](const QSize& box) {
    return overlayPlace(*viewer.camera(), QSize(viewer.width(), viewer.height()), box, organ,
                        radius);
  });
}
