#pragma once
// A figure's image as the bytes of a PNG file: 8-bit RGB, its resolution (pHYs) kept.
//
// Written with libpng itself rather than QImage::save, for speed: Qt leaves libpng to
// try every row filter on every row at its default compression, which took 16 ms for
// a 1000 x 794 heatmap, most of a sweep's merge on many threads. Rows without a filter,
// deflated at level 3, take 4.6 ms and come out about as small (flat cells and white
// space are what figures hold). The pixels are the image's, exactly: a reader gets
// back the same colours.
//
// Thread-safe: each call has its own encoder.

#include <QByteArray>
#include <QImage>

namespace study {

// Empty when libpng cannot make the file (an empty or null image).
QByteArray pngBytes(const QImage& image);

}  // namespace study
