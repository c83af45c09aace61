/*
 * Reads colours out of a rendered image and compares or prints them channel by channel, keeping no
 * state.
 */
#include "support/colours.h"

#include <cstdlib>

namespace testing_support {

std::set<QRgb> coloursOf(const QImage& image) {
  std::set<QRgb> colours;
  // Forcing alpha to 255 merges pixels differing only in alpha: 0x80102030 and 0xff102030 count
  // once.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xff000000u);
  return colours;
}

QRgb pixelAtPoint(const QImage& image, QPointF points, double pixelsPerPoint) {
  // The casts truncate: 10.6 points at 2 pixels per point is 21.2, so pixel 21.
  return image.pixel(static_cast<int>(points.x() * pixelsPerPoint),
                     static_cast<int>(points.y() * pixelsPerPoint));
}

bool nearColour(QRgb pixel, const QColor& colour, int tolerance) {
  // Each channel must pass alone, bound included: at tolerance 24, 100 matches 124 but not 125;
  // alpha is ignored.
  return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
         std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
         std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

std::string rgbText(QRgb pixel) {
  return std::to_string(qRed(pixel)) + "," + std::to_string(qGreen(pixel)) + "," +
         std::to_string(qBlue(pixel));
}

}  // namespace testing_support
