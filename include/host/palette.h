#pragma once
// A table of 256 drawing colours, chosen by index.
//
// The palette file is text, one entry per line:  index red green blue
// with the index 0..255 and the components integers 0..255; lines whose first
// non-blank character is '#' are comments and blank lines are skipped. Entries the
// file does not list are white. A file of exactly 768 bytes that is not such text is
// read as 256 raw red-green-blue byte triplets in index order. A leading UTF-8
// byte-order mark is skipped. Only a regular file of at most 16 MiB is read:
// a FIFO, a device or a larger file is refused as a missing one.
//
// A missing or malformed file gives one error line on util::err and an all-white
// palette, so drawing still works.

#include <array>
#include <cstdint>
#include <string>

#include "host/file_object.h"

namespace util {

class Palette : public FileObject {
  Q_OBJECT
 public:
  struct Color {
    std::uint8_t r, g, b;
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
  };
  static constexpr unsigned int kSize = 256;
  // Colour used for an index past the table (for instance a negative index passed
  // as unsigned): white, like an unlisted entry.
  static constexpr Color kFallback = {255, 255, 255};

  explicit Palette(std::string file);
  ~Palette() override;

  // Makes entry `index` the current OpenGL colour, with opacity `alpha` (0..1).
  void useColor(unsigned int index, double alpha) const;

  // Colour of entry `index`, or kFallback past the table.
  Color color(unsigned int index) const;
  const std::string& fileName() const { return file_; }

 private:
  std::string file_;
  std::array<Color, kSize> table_;
};

}  // namespace util
