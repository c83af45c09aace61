#pragma once
// The colours of a picture.

#include <QImage>
#include <set>

namespace testing_support {

// Every colour that some pixel of `image` has, opaque (alpha 255).
std::set<QRgb> coloursOf(const QImage& image);

}  // namespace testing_support
