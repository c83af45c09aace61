// The palette file: text entries, raw 768-byte tables, and whatever else "pal.map"
// holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "host/palette.h"
#include "support/model_dir.h"
#include "support/test_name.h"

using testing_support::ErrCapture;
using testing_support::ModelDir;
using testing_support::testNameOf;
using Color = util::Palette::Color;

namespace {

const Color kWhite = {255, 255, 255};

TEST(Palette, TextEntriesCommentsAndUnlistedWhite) {
  ModelDir dir;
  // Besides the two kinds of entry separator, the text holds a comment line, an empty line and an
  // indented entry. Index 255 is the last one a line may name. Indexes 0 and 3 are left out, on
  // either side of listed ones, to see what an unlisted index gives.
  dir.write("pal.map", "# index r g b\n\n  1 255 0 0\n2\t0 128 0\r\n255 1 2 3\n");
  // The capture has to exist before the palette is made, so that a message written while the file
  // is loaded is caught.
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
  std::string raw(768, '\0');
  // Entry i takes bytes 3i to 3i+2 and its three components follow different rules, so swapped
  // channels or a shifted offset would show. Entry 100, for example, is bytes 300 to 302 with the
  // values 100, 155 and 50.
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

enum class Place { File, Missing, Directory };  // what "pal.map" is

// A text palette made exactly `size` bytes long with a trailing comment.
std::string paddedText(size_t size) {
  std::string text = "1 10 20 30\n2 40 50 60\n#";
  // The two entries and the "#" take 23 bytes and the newline one more, so 767 gives 743 dashes.
  // The size must be at least 24: below that the unsigned subtraction wraps round to a huge count.
  text += std::string(size - text.size() - 1, '-') + "\n";
  return text;
}

// Lines are counted from 1.
std::string badLine(int n) {
  return "Palette:Error in palette file pal.map: line " + std::to_string(n) +
         " is not \"index red green blue\" with values 0 to 255, all colours are white\n";
}

// For the places other than File the content is not used. The default place lets the rows for
// ordinary files leave it out.
struct PaletteCase {
  std::string name;
  std::string content;
  Color entry1;     // colour of index 1
  Color entry2;     // colour of index 2
  std::string err;  // everything written on util::err
  Place place = Place::File;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

std::vector<PaletteCase> paletteCases() {
  std::string raw(768, '\0');  // malformed as text, so read as raw triplets
  raw.replace(0, 6, "x y z\n");
  // These writes replace the last three bytes of the text put in above, so entry 0 is "x y", entry
  // 1 is 7, 8, 9 and entry 2 is "ABC".
  raw[3] = 7, raw[4] = 8, raw[5] = 9, raw[6] = 'A', raw[7] = 'B', raw[8] = 'C';
  // The fixed seed gives the same bytes on every run, so the expected line number in the message
  // stays valid.
  std::mt19937 random(99);
  std::string binary(1000, '\0');
  for (char& b : binary) b = static_cast<char>(random());
  // The rows with a NUL pass their length, because a string built from the bare literal would end
  // at the NUL; "1 10 20 30" would then be a good entry. 4294967297 is 2^32 + 1, which cut to 32
  // bits would be an acceptable 1. The binary rows of 767 and 769 bytes lie just either side of
  // the raw table's size.
  return {
      {"text of 767 bytes", paddedText(767), {10, 20, 30}, {40, 50, 60}, ""},
      {"text of 768 bytes is text, not a raw table", paddedText(768), {10, 20, 30},
       {40, 50, 60}, ""},
      {"text of 769 bytes", paddedText(769), {10, 20, 30}, {40, 50, 60}, ""},
      {"768 bytes that are not text", raw, {7, 8, 9}, {'A', 'B', 'C'}, ""},
      {"good entries, then a bad line: nothing of it is kept", "1 10 20 30\n2 300 0 0\n",
       kWhite, kWhite, badLine(2)},
      {"index -1", "-1 10 20 30\n", kWhite, kWhite, badLine(1)},
      {"index beyond an int", "99999999999 10 20 30\n", kWhite, kWhite, badLine(1)},
      {"component 1e3", "1 1e3 0 0\n", kWhite, kWhite, badLine(1)},
      {"component in hex", "1 0x10 0 0\n", kWhite, kWhite, badLine(1)},
      {"component with a fraction", "1 1.5 0 0\n", kWhite, kWhite, badLine(1)},
      {"component beyond an int", "1 4294967297 0 0\n", kWhite, kWhite, badLine(1)},
      {"five fields", "1 2 3 4 5\n", kWhite, kWhite, badLine(1)},
      {"NUL inside a field", std::string("1 10 2\0junk 30\n", 15), kWhite, kWhite, badLine(1)},
      {"NUL after an entry", std::string("1 10 20 30\0\n", 12), kWhite, kWhite, badLine(1)},
      {"comments only", "# nothing\n#\n", kWhite, kWhite,
       "Palette:Error in palette file pal.map: the file holds no colour entry, all colours "
       "are white\n"},
      {"random binary", binary, kWhite, kWhite, badLine(1)},
      {"10 MB without a newline", std::string(10 << 20, '7'), kWhite, kWhite, badLine(1)},
      {"missing file", "", kWhite, kWhite,
       "Palette:Error cannot open palette file pal.map: No such file or directory, all "
       "colours are white\n",
       Place::Missing},
      {"a directory", "", kWhite, kWhite,
       "Palette:Error palette file pal.map is a directory, not a regular file, all "
       "colours are white\n",
       Place::Directory},
      {"empty file", "", kWhite, kWhite,
       "Palette:Error in palette file pal.map: the file holds no colour entry, all colours "
       "are white\n"},
      {"index out of range", "1 255 0 0\n256 0 0 0\n", kWhite, kWhite, badLine(2)},
      {"component out of range", "1 256 0 0\n", kWhite, kWhite, badLine(1)},
      {"negative component", "1 -1 0 0\n", kWhite, kWhite, badLine(1)},
      {"three fields", "1 2 3\n", kWhite, kWhite, badLine(1)},
      {"767 bytes of binary", std::string(767, '\x7f'), kWhite, kWhite, badLine(1)},
      {"769 bytes of binary", std::string(769, '\x7f'), kWhite, kWhite, badLine(1)},
  };
}

class PaletteFile : public ::testing::TestWithParam<PaletteCase> {};

// Whatever "pal.map" holds, the palette is either what the file says or all white
// with one line saying why.
TEST_P(PaletteFile, ReadAsWrittenOrAllWhiteWithOneLine) {
  const PaletteCase& c = GetParam();
  ModelDir dir;
  // Missing takes neither branch, so no "pal.map" exists. The names here are relative, which
  // relies on ModelDir having made its directory the current one.
  if (c.place == Place::File) dir.write("pal.map", c.content);
  if (c.place == Place::Directory) std::filesystem::create_directory("pal.map");
  ErrCapture err;
  util::Palette p("pal.map");
  EXPECT_EQ(p.color(1), c.entry1);
  EXPECT_EQ(p.color(2), c.entry2);
  EXPECT_EQ(err.text(), c.err);
  if (!c.err.empty()) {
    // A refused file must leave no entry behind, even one read before the bad line, so more than
    // the two indexes above are checked. The bound is inclusive: index kSize must give white too.
    for (unsigned i = 0; i <= util::Palette::kSize; ++i) EXPECT_EQ(p.color(i), kWhite) << i;
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the rows'
// descriptions go through testNameOf.
INSTANTIATE_TEST_SUITE_P(Palette, PaletteFile, ::testing::ValuesIn(paletteCases()),
                         [](const auto& info) { return testNameOf(info.param.name); });

TEST(Palette, IndexPastTheTableFallsBack) {
  ModelDir dir;
  // The last entry is listed and is not white, so an index clamped to the end of the table would
  // be told apart from the fallback.
  dir.write("pal.map", "0 1 2 3\n255 4 5 6\n");
  util::Palette p("pal.map");
  EXPECT_EQ(p.color(256), util::Palette::kFallback);
  // The cast gives the largest unsigned value, the far end of the range from 256.
  EXPECT_EQ(p.color(static_cast<unsigned>(-1)), util::Palette::kFallback);
  EXPECT_EQ(p.color(255), (Color{4, 5, 6}));
}

}  // namespace
