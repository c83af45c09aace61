#pragma once
// The colours of a picture.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <set>

namespace testing_support {

// Every colour that some pixel of `image` has, opaque (alpha 255).
std::set<QRgb> coloursOf(const QImage& image);

}  // namespace testing_support

namespace testing_support {

// The pixel under a point of a page drawn in points, at `pixelsPerPoint`.
QRgb pixelAtPoint(const QImage& image, QPointF points, double pixelsPerPoint);

// Near a colour, allowing for the blending of anti-aliased edges and PDF rendering.
bool nearColour(QRgb pixel, const QColor& colour, int tolerance = 24);

}  // namespace testing_support
