// The model's own small files, view.v and pal.map: what is read and what is refused
// with one line (too large, not a regular file), a byte-order mark, and line ends.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/palette.h"
#include "host/parms.h"
#include "support/model_dir.h"

using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

// 16 MiB is 16777216 bytes. A file of exactly this size is expected to be read and one byte more
// to be refused, so the refusals quote 16777217; changing the limit means changing those literal
// texts too.
constexpr long long kLimit = 16LL << 20;

enum class Kind { Content, SizedTo, Fifo, Directory, Device };

// The expected error text is compared as a whole, so a row with an empty err also asserts that
// nothing was said.
struct FileCase {
  const char* name;
  const char* file;     // "view.v" or "pal.map"
  Kind kind;
  std::string content;  // Content, SizedTo: the bytes at the start
  long long size;       // SizedTo: the file's size (the rest is zeros)
  std::string err;      // everything said on util::err
  bool read;            // view.v: Count is 42; pal.map: entry 1 is red
};

const std::string kView = "[Main]\nCount: 42\n";
const std::string kPalette = "1 255 0 0\n";
const std::string kMark = "\xEF\xBB\xBF";
const std::string kNoParms = "; no parameter is read\n";
const std::string kWhite = ", all colours are white\n";

// The row using this starts with the mark's three bytes and FF; the zero padding then makes bytes
// 3 to 5 FF 00 00, the red expected of entry 1. Dropping the first three bytes as a mark would
// shift the table and lose that red. The zeros have to come from the resize, because the literal
// added to kMark ends at its first NUL and four bytes arrive here.
std::string rawPalette(const std::string& start) {
  std::string raw = start;
  raw.resize(768, '\0');
  return raw;
}

const FileCase kCases[] = {
    {"ViewRead", "view.v", Kind::Content, kView, 0, "", true},
    {"ViewByteOrderMark", "view.v", Kind::Content, kMark + kView, 0, "", true},
    {"ViewCrLf", "view.v", Kind::Content, "[Main]\r\nCount: 42\r\n", 0, "", true},
    {"ViewCarriageReturnsOnly", "view.v", Kind::Content, "[Main]\rCount: 42\r", 0,
     "Parameter file view.v has carriage returns but no line feeds: a carriage return alone "
     "ends no line, so the whole file is one line and no key is found in it\n"
     "Parameter file view.v, section [Main]: key Count not found\n",
     false},
    {"ViewAtTheLimit", "view.v", Kind::SizedTo, kView, kLimit, "", true},
    {"ViewOverTheLimit", "view.v", Kind::SizedTo, kView, kLimit + 1,
     "Parameter file view.v is 16777217 bytes, more than the limit of 16 MiB" + kNoParms, false},
    {"ViewFifo", "view.v", Kind::Fifo, "", 0,
     "Parameter file view.v is a named pipe (FIFO), not a regular file" + kNoParms, false},
    {"ViewDirectory", "view.v", Kind::Directory, "", 0,
     "Parameter file view.v is a directory, not a regular file" + kNoParms, false},
    {"ViewDevice", "view.v", Kind::Device, "", 0,
     "Parameter file view.v is a character device, not a regular file" + kNoParms, false},
    {"PaletteRead", "pal.map", Kind::Content, kPalette, 0, "", true},
    {"PaletteByteOrderMark", "pal.map", Kind::Content, kMark + kPalette, 0, "", true},
    {"PaletteRawTableBeginningLikeAMark", "pal.map", Kind::Content,
     rawPalette(kMark + "\xFF\x00\x00"), 0, "", true},
    {"PaletteOverTheLimit", "pal.map", Kind::SizedTo, kPalette, kLimit + 1,
     "Palette:Error palette file pal.map is 16777217 bytes, more than the limit of 16 MiB" +
         kWhite,
     false},
    {"PaletteFifo", "pal.map", Kind::Fifo, "", 0,
     "Palette:Error palette file pal.map is a named pipe (FIFO), not a regular file" + kWhite,
     false},
    {"PaletteDevice", "pal.map", Kind::Device, "", 0,
     "Palette:Error palette file pal.map is a character device, not a regular file" + kWhite,
     false},
};

class ModelFileLimits : public ::testing::TestWithParam<FileCase> {};

TEST_P(ModelFileLimits, ReadOrRefusedInOneLine) {
  const FileCase& c = GetParam();
  ModelDir dir;
  switch (c.kind) {
    case Kind::Content: dir.write(c.file, c.content); break;
    case Kind::SizedTo:
      dir.write(c.file, c.content);
      // Lengthening fills the file with zeros after the content. That content ends in a newline,
      // so the zeros start a new line and cannot run into the value 42 or the colour.
      ASSERT_EQ(truncate(c.file, c.size), 0);  // sparse: quick to make
      break;
    // A FIFO no program writes to: opening it to read would wait for ever.
    case Kind::Fifo: ASSERT_EQ(mkfifo(c.file, 0600), 0); break;
    case Kind::Directory: std::filesystem::create_directory(c.file); break;
    // Reading /dev/zero to its end would never return. A link to it can be made without the
    // privileges a device node needs, and the expected text names the link's target, not the link.
    case Kind::Device: std::filesystem::create_symlink("/dev/zero", c.file); break;
  }
  // Capture starts once the file is in place, so the text holds what loading and the lookup below
  // say.
  ErrCapture err;
  bool read = false;
  if (std::string(c.file) == "view.v") {
    util::Parms parms("view.v", 1);
    int count = 0;
    // The lookup can add to the captured text: the row with lone carriage returns expects a "key
    // Count not found" line, while refused files expect none after their refusal.
    parms("Main", "Count", count);
    read = count == 42;
  } else {
    util::Palette palette("pal.map");
    // A refused palette is reported as all white, so entry 1 differs from red and read becomes
    // false.
    read = palette.color(1) == util::Palette::Color{255, 0, 0};
  }
  EXPECT_EQ(err.text(), c.err);
  EXPECT_EQ(read, c.read);
}

INSTANTIATE_TEST_SUITE_P(ModelFiles, ModelFileLimits, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
