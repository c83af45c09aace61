// qorhost's pictures: written in the format their extension names (or refused), with
// the overlay only when asked for, and never left cut short under their own name.

#include <signal.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gl_display.h"
#include "support/leak_check.h"
#include "support/model_dir.h"
#include "support/program.h"

using testing_support::binaryDir;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::VirtualDisplay;

namespace fs = std::filesystem;

namespace {

std::string qorhost() { return binaryDir() + "/qorhost"; }

// The files in `dir` and below, by their path from it.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) files.push_back(fs::relative(e.path(), dir).string());
  std::sort(files.begin(), files.end());
  return files;
}

// The example's files, its results, and what a test adds.
std::vector<std::string> exampleWith(std::vector<std::string> more) {
  more.insert(more.end(), {"input.txt", "pal.map", "results.csv", "view.v"});
  std::sort(more.begin(), more.end());
  return more;
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::leakCheckObstacle(), "");
    ASSERT_TRUE(display_.ok()) << display_.error();
    dir_.copyExample();
  }
  // qorhost on the example in the display of the test.
  ProgramResult run(std::vector<std::string> args, std::vector<std::string> prefix = {}) {
    prefix.push_back(qorhost());
    prefix.insert(prefix.end(), args.begin(), args.end());
    prefix.push_back(dir_.path());
    return runProgram({prefix, dir_.path(), {}});
  }
  VirtualDisplay display_;
  ModelDir dir_;
};

struct FormatCase {
  const char* name;
  const char* file;
  int status;
  const char* format;  // as Qt's image readers name what they find; or the message
};
const FormatCase kFormats[] = {
    {"Png", "pic.png", 0, "png"},
    {"Jpg", "pic.jpg", 0, "jpeg"},
    {"JpegInCapitals", "PIC.JPEG", 0, "jpeg"},
    {"Bmp", "pic.bmp", 0, "bmp"},
    {"UnknownExtension", "pic.xyz",
     2, "qorhost: pic.xyz: no picture format has the extension .xyz; the extensions known are "},
    {"NoExtension", "pic", 2, "qorhost: pic has no extension to name its picture format; the "},
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Format : public Pictures, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Format, IsTheOneTheExtensionNames) {
  const FormatCase& c = GetParam();
  const ProgramResult r = run({"--quiet", "--snapshot", c.file, "--steps", "12"});
  ASSERT_EQ(r.status, c.status) << r.err;
  if (c.status != 0) {
    EXPECT_EQ(r.err.rfind(c.format, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("png"), std::string::npos) << "the known extensions are not named";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"input.txt", "pal.map", "view.v"}))
        << "refused, yet something was written or run";
    return;
  }
  const QString file = QString::fromStdString(dir_.path() + "/" + c.file);
  QImageReader reader(file);
  EXPECT_EQ(reader.format().toStdString(), c.format);
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.size(), QSize(600, 600));
  // The example's background at a corner, within what JPEG keeps of a colour.
  const QColor corner(image.pixel(0, 0));
  EXPECT_NEAR(corner.red(), 20, 3);
  EXPECT_NEAR(corner.green(), 23, 3);
  EXPECT_NEAR(corner.blue(), 31, 3);
}

INSTANTIATE_TEST_SUITE_P(Snapshot, Format, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures are the model's drawing alone unless --overlay is given; with it, the
// overlay's box at the top left is added, and nothing else changes.
TEST_F(Pictures, ShowTheOverlayOnlyWithTheOption) {
  ASSERT_EQ(run({"--quiet", "--snapshot", "plain.png", "--steps", "12"}).status, 0);
  ASSERT_EQ(run({"--quiet", "--no-overlay", "--snapshot", "hidden.png", "--steps", "12"}).status,
            0);
  const ProgramResult r =
      run({"--quiet", "--overlay", "--snapshot-dir", "frames", "--steps", "12"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir_.read("plain.png"), dir_.read("hidden.png"));

  const QImage plain(QString::fromStdString(dir_.path() + "/plain.png"));
  const QImage with(QString::fromStdString(dir_.path() + "/frames/step-000012.png"));
  ASSERT_EQ(plain.size(), with.size());
  // One box of five lines, wherever it goes (clear of the organs).
  int changed = 0;
  QRect box;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != with.pixel(x, y)) {
        ++changed;
        box |= QRect(x, y, 1, 1);
      }
  EXPECT_GT(changed, 1000);
  EXPECT_LE(box.height(), plain.height() / 4) << "the overlay is taller than a quarter";
  // Each frame shows its own step.
  EXPECT_NE(dir_.read("frames/step-000011.png"), dir_.read("frames/step-000012.png"));
}

// A run cut short while it writes a picture (here: the picture is more than the file
// size the process may write, and SIGXFSZ ends it) leaves no part of that picture
// under its own name, nor any other file.
struct CutCase {
  const char* name;
  std::vector<std::string> args;
};
const CutCase kCuts[] = {
    {"Snapshot", {"--snapshot", "pic.png", "--steps", "12"}},
    {"SnapshotDir", {"--snapshot-dir", "frames", "--steps", "3"}},
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutShort : public Pictures, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutShort, LeavesNoPartOfAPicture) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin(), "--quiet");
  // The example's pictures take some 8 KB; its results file, some hundred bytes.
  const ProgramResult r = run(args, {"prlimit", "--fsize=4096", "--"});
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
  std::vector<std::string> files = filesIn(dir_.path());
  // Picture runs send the results to a temporary file of their own.
  std::vector<std::string> expected = exampleWith({});
  expected.erase(std::find(expected.begin(), expected.end(), "results.csv"));
  EXPECT_EQ(files, expected) << "a cut picture was left";
}

INSTANTIATE_TEST_SUITE_P(Pictures, CutShort, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

// The same limit with SIGXFSZ ignored, as on a full disk: the write fails with EFBIG.
// The run says so and fails, and no cut picture is put in place.
class DiskFull : public Pictures, public ::testing::WithParamInterface<CutCase> {};

TEST_P(DiskFull, FailsTheRunAndLeavesNoPartOfAPicture) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin(), "--quiet");
  const ProgramResult r =
      run(args, {"bash", "-c", "trap '' XFSZ; exec \"$@\"", "limit", "prlimit", "--fsize=4096", "--"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(": File too large\n"), std::string::npos) << r.err;
  EXPECT_EQ(filesIn(dir_.path()), (std::vector<std::string>{"input.txt", "pal.map", "view.v"}))
      << "a cut picture was left";
}

INSTANTIATE_TEST_SUITE_P(Pictures, DiskFull, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
