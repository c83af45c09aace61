/*
 * Encodes an image as PNG bytes in memory through libpng. pngBytes turns away empty images, brings
 * the rest to 32-bit RGB and allocates the row buffer and the output. encode then fills that one
 * buffer row by row, and libpng hands its compressed output to append, which adds it to the byte
 * array. A libpng error ends in an empty result, even if some bytes had already been appended.
 */
#include "study/plot/png_bytes.h"

#include <png.h>

#include <vector>

namespace study {

namespace {

constexpr int kDeflateLevel = 3;

void append(png_structp png, png_bytep data, png_size_t size) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data),
                                                        static_cast<int>(size));
}
// The bytes are in memory, so there is nothing to flush; without this function libpng may take its
// default, which treats the io pointer as a FILE.
void flush(png_structp) {}

// The encoding itself, with nothing in it that a libpng error (a longjmp back here)
// would leave undestroyed: the caller owns the rows and the bytes.
bool encode(const QImage& rgb, std::vector<unsigned char>& row, QByteArray& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when called and nonzero when a later libpng error jumps back, so one branch
  // frees the structs for both failures.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append, flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.width()), static_cast<png_uint_32>(rgb.height()),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (rgb.dotsPerMeterX() > 0 && rgb.dotsPerMeterY() > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(rgb.dotsPerMeterX()),
                 static_cast<png_uint_32>(rgb.dotsPerMeterY()), PNG_RESOLUTION_METER);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kDeflateLevel);
  png_write_info(png, info);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      row[3 * x] = static_cast<unsigned char>(qRed(pixels[x]));
      row[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
      row[3 * x + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

QByteArray pngBytes(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const QImage rgb = image.format() == QImage::Format_RGB32
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  std::vector<unsigned char> row(3 * static_cast<std::size_t>(rgb.width()));
  QByteArray out;
  // A first guess to spare reallocations, 99250 bytes for 1000 x 794 pixels; append grows the
  // array past it where needed.
  out.reserve(rgb.width() * rgb.height() / 8);
  if (!encode(rgb, row, out)) return {};
  return out;
}

}  // namespace study
