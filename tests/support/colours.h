#pragma once
// The colours of a picture: every colour it has, the pixel under a point of a page
// drawn in points, whether a pixel is near a colour, and a pixel's colour as text for
// a failure message. Plain functions of their arguments, safe from any thread.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <set>
#include <string>

namespace testing_support {

// Every colour that some pixel of `image` has, opaque (alpha 255).
std::set<QRgb> coloursOf(const QImage& image);

// The pixel under a point of a page drawn in points, at `pixelsPerPoint`.
QRgb pixelAtPoint(const QImage& image, QPointF points, double pixelsPerPoint);

// Near a colour, allowing for the blending of anti-aliased edges and PDF rendering.
bool nearColour(QRgb pixel, const QColor& colour, int tolerance = 24);

// "red,green,blue", each 0 to 255.
std::string rgbText(QRgb pixel);

}  // namespace testing_support
