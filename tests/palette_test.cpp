// The palette file: text entries, raw 768-byte tables, and bad files.

#include <gtest/gtest.h>

#include "host/palette.h"
#include "model_dir.h"

using testing_support::ErrCapture;
using testing_support::ModelDir;
using Color = util::Palette::Color;

namespace {

const Color kWhite = {255, 255, 255};

TEST(Palette, TextEntriesCommentsAndUnlistedWhite) {
  ModelDir dir;
  // One file covers the blanks the reader must accept: an empty line, leading spaces, a tab after
  // the index and a carriage return before the newline.
  dir.write("pal.map", "# index r g b\n\n  1 255 0 0\n2\t0 128 0\r\n255 1 2 3\n");
  ErrCapture err;
  util::Palette p("pal.map");
  EXPECT_EQ(p.color(1), (Color{255, 0, 0}));
  EXPECT_EQ(p.color(2), (Color{0, 128, 0})) << "tabs and a carriage return are blanks";
  EXPECT_EQ(p.color(255), (Color{1, 2, 3}));
  EXPECT_EQ(p.color(0), kWhite);
  EXPECT_EQ(p.color(3), kWhite);
  EXPECT_EQ(err.text(), "");
}

TEST(Palette, RawTableOf768Bytes) {
  ModelDir dir;
  // 768 is 256 entries of three bytes. Red rises, green falls and blue rises at half speed, so
  // entry 100 is 100, 155, 50 and swapped channels would show. The bytes include 10 and 35, a
  // newline and a '#' in text, which must not make the table read as text.
  std::string raw(768, '\0');
  for (int i = 0; i < 256; ++i) {
    raw[3 * i] = char(i);
    raw[3 * i + 1] = char(255 - i);
    raw[3 * i + 2] = char(i / 2);
  }
  dir.write("pal.map", raw);
  ErrCapture err;
  util::Palette p("pal.map");
  for (unsigned i : {0u, 1u, 100u, 255u})
    EXPECT_EQ(p.color(i), (Color{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)}));
  EXPECT_EQ(err.text(), "");
}

TEST(Palette, BadFilesGiveOneLineAndAllWhite) {
  struct Case {
    const char* name;
    std::string content;  // empty name of the file: not written
    bool write;
    const char* messageStart;
  };
  const Case cases[] = {
      {"missing file", "", false, "Palette:Error cannot open palette file pal.map"},
      {"empty file", "", true, "Palette:Error in palette file pal.map: the file holds no colour"},
      {"index out of range", "1 255 0 0\n256 0 0 0\n", true,
       "Palette:Error in palette file pal.map: line 2 "},
      {"component out of range", "1 256 0 0\n", true, "Palette:Error in palette file pal.map: line 1 "},
      {"negative component", "1 -1 0 0\n", true, "Palette:Error in palette file pal.map: line 1 "},
      {"three fields", "1 2 3\n", true, "Palette:Error in palette file pal.map: line 1 "},
      {"767 bytes of binary", std::string(767, '\x7f'), true, "Palette:Error in palette file"},
      {"769 bytes of binary", std::string(769, '\x7f'), true, "Palette:Error in palette file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDir dir;
    if (c.write) dir.write("pal.map", c.content);
    // The capture has to exist before the palette, whose constructor reads the file and reports
    // errors.
    ErrCapture err;
    util::Palette p("pal.map");
    for (unsigned i : {0u, 1u, 255u}) EXPECT_EQ(p.color(i), kWhite);
    const std::string text = err.text();
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // message may change freely.
    EXPECT_EQ(text.rfind(c.messageStart, 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

TEST(Palette, IndexPastTheTableFallsBack) {
  ModelDir dir;
  dir.write("pal.map", "0 1 2 3\n255 4 5 6\n");
  util::Palette p("pal.map");
  EXPECT_EQ(p.color(256), util::Palette::kFallback);
  // -1 becomes the largest unsigned value, so the far end of the index range is tried as well as
  // 256, the first index past the table.
  EXPECT_EQ(p.color(static_cast<unsigned>(-1)), util::Palette::kFallback);
  EXPECT_EQ(p.color(255), (Color{4, 5, 6}));
}

}  // namespace
