// qorhost drawing: pictures of the bundled example with no display set, pictures per
// step, and the window on an X display, driven by the model and closed by a signal.

#include <signal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QtCore/qtestsupport_core.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "support/colours.h"
#include "support/gl_display.h"
#include "support/leak_check.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "support/x_close.h"

using testing_support::BackgroundProgram;
using testing_support::binaryDir;
using testing_support::coloursOf;
using testing_support::CoutCapture;
using testing_support::kNoSessionBus;
using testing_support::leakCheckObstacle;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::VirtualDisplay;
using testing_support::XWindows;

namespace fs = std::filesystem;

namespace {

std::string qorhost() { return binaryDir() + "/qorhost"; }

// The colour a palette file gives an index, and the 8-bit colour a clear colour
// component becomes.
QRgb paletteColour(const ModelDir& dir, int index) {
  std::istringstream in(dir.read("pal.map"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    int i, r, g, b;
    if (line.empty() || line[0] == '#' || !(l >> i >> r >> g >> b)) continue;
    if (i == index) return qRgb(r, g, b);
  }
  return qRgb(255, 255, 255);
}

// A point of the plane in the picture: the origin is the picture's centre, y up.
struct Frame {
  double cx, cy, ringPixels;  // pixels per plane unit: the ring's radius in pixels
  QRgb at(const QImage& image, double x, double y) const {
    return image.pixel(static_cast<int>(std::floor(cx + x * ringPixels)),
                       static_cast<int>(std::floor(cy - y * ringPixels))) |
           0xff000000u;
  }
};

// The radius in pixels at which a ray from the centre at `angle` first comes within
// a pixel of `colour`, searching from `from` to `to` pixels; -1 if it does not. (A
// thin slanted line leaves diagonal gaps that a ray could slip through.)
double rayHit(const QImage& image, double cx, double cy, double angle, QRgb colour,
              double from, double to) {
  for (double r = from; r <= to; r += 0.25) {
    const int x = static_cast<int>(std::floor(cx + r * std::cos(angle)));
    const int y = static_cast<int>(std::floor(cy - r * std::sin(angle)));
    if (!image.valid(x, y)) return -1;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (image.valid(x + dx, y + dy) &&
            (image.pixel(x + dx, y + dy) | 0xff000000u) == colour)
          return r;
  }
  return -1;
}

// The bundled example at step 12, in the middle of its first record, drawn with no
// display set (qorhost starts itself under xvfb-run): the background, the ring
// centred at the radius the camera's framing gives, the profile outside it, the
// best position and the analysed primordium where the model's state puts them.
TEST(WindowHost, SnapshotOfTheBundledExampleWithoutADisplay) {
  ASSERT_EQ(leakCheckObstacle(), "");
  ModelDir dir;
  dir.copyExample();
  const int steps = 12, size = 600;
  const ProgramResult r =
      runProgram({{qorhost(), "--snapshot", "pic.png", "--steps", std::to_string(steps),
                   "--size", "600x600", dir.path()},
                  dir.path(),
                  {"DISPLAY", "QORHOST_UNDER_XVFB"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("qorhost: 12 steps, 13 lines written, 1 picture of 600x600 in " +
                       dir.path() + "/pic.png\n"),
            std::string::npos)
      << r.err;
  const ProgramResult batch =
      runProgram({{qorhost(), "--batch", "--quiet", "--steps", std::to_string(steps), dir.path()}});
  EXPECT_EQ(r.out, batch.out) << "drawing changed what the model wrote";

  const QImage pic(QString::fromStdString(dir.path() + "/pic.png"));
  ASSERT_EQ(pic.size(), QSize(size, size));

  // The model's state after the same steps says where things belong.
  CoutCapture quiet;
  MyModel m(nullptr);
  for (int i = 0; i < steps; ++i) m.step();
  ASSERT_GE(m.curPrim, 1);
  const QRgb back = qRgb(std::lround(float(m.backColor[0]) * 255),
                         std::lround(float(m.backColor[1]) * 255),
                         std::lround(float(m.backColor[2]) * 255));
  const QRgb ring = paletteColour(dir, m.ringColor), prim = paletteColour(dir, m.primColor),
             p1 = paletteColour(dir, m.p1Color), idPrim = paletteColour(dir, m.idPrimColor);

  EXPECT_EQ(coloursOf(pic), (std::set<QRgb>{back, ring, prim, p1, idPrim}))
      << "colours other than the background and the palette's";
  for (QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1),
                        QPoint(size - 1, size - 1)})
    EXPECT_EQ(pic.pixel(corner) | 0xff000000u, back);

  // The ring: every ray from the centre meets it at the same radius, the one at which
  // the sphere of radius ZoomRadius fills the view (a little less: the camera sees the
  // sphere in perspective).
  const double c = size / 2.0;
  const double framed = c / m.zoomRadius;
  std::vector<double> radii;
  for (int k = 0; k < 24; ++k) {
    const double hit = rayHit(pic, c, c, 6.283185 * k / 24, ring, 0.5 * framed, 1.1 * framed);
    ASSERT_GT(hit, 0) << "no ring at ray " << k;
    radii.push_back(hit);
  }
  const double ringPixels = *std::min_element(radii.begin(), radii.end()) + 0.5;
  for (double hit : radii) EXPECT_NEAR(hit, ringPixels, 1.5);
  EXPECT_GT(ringPixels, 0.85 * framed);
  EXPECT_LT(ringPixels, framed);
  const Frame f{c, c, ringPixels};

  // The profile: outside the ring all round, within the greatest inhibition's reach.
  for (int k = 0; k < 24; ++k) {
    const double hit =
        rayHit(pic, c, c, 6.283185 * k / 24, idPrim, ringPixels + 1.5, 2 * ringPixels);
    EXPECT_GT(hit, 0) << "no profile outside the ring at ray " << k;
  }

  // The best position: a disk on the ring at bestAngle (off its line and off the ring).
  const double disk = m.primSize;
  const double bx = std::cos(m.bestAngle), by = std::sin(m.bestAngle);
  const double off = 0.5 * disk;  // half a disk radius inwards and sideways
  EXPECT_EQ(f.at(pic, bx * (1 - off) - by * off, by * (1 - off) + bx * off), idPrim);
  EXPECT_EQ(f.at(pic, bx * (1 - off) + by * off, by * (1 - off) - bx * off), idPrim);

  // The analysed primordium: its colour shows only within its disk.
  const VertexData& a = *m.prims[m.curPrim - 1];
  int p1Pixels = 0, p1Elsewhere = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      if ((pic.pixel(x, y) | 0xff000000u) != p1) continue;
      const double px = (x + 0.5 - c) / ringPixels, py = (c - y - 0.5) / ringPixels;
      (std::hypot(px - a.x, py - a.y) <= disk + 2 / ringPixels ? p1Pixels : p1Elsewhere)++;
    }
  EXPECT_GT(p1Pixels, 0);
  EXPECT_EQ(p1Elsewhere, 0);

  // The acting primordia in view: their disks' centres, where their lines end.
  int shown = 0, inView = 0;
  for (int i = m.curPrim; i <= m.lastPrim; ++i) {
    const double x = m.prims[i]->x, y = m.prims[i]->y;
    if (std::abs(x) > 0.95 * c / ringPixels || std::abs(y) > 0.95 * c / ringPixels) continue;
    ++inView;
    if (f.at(pic, x, y) == prim) ++shown;
  }
  EXPECT_GE(inView, 3);
  EXPECT_GE(shown, inView - 1) << "primordia missing from their places";
}

TEST(WindowHost, SnapshotDirHoldsOnePicturePerStep) {
  ASSERT_EQ(leakCheckObstacle(), "");
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2 137.5 3\n", {{"BackColor", "0.2 0.4 0.6"}});
  const ProgramResult r = runProgram(
      {{qorhost(), "--snapshot-dir", "frames", "--steps", "4", "--size", "64x48", "--quiet", "."},
       dir.path(),
       {"DISPLAY", "QORHOST_UNDER_XVFB"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("qorhost:"), std::string::npos) << "--quiet: " << r.err;
  std::vector<QImage> frames;
  for (int s = 1; s <= 4; ++s) {
    const std::string file = dir.path() + "/frames/step-00000" + std::to_string(s) + ".png";
    frames.emplace_back(QString::fromStdString(file));
    ASSERT_EQ(frames.back().size(), QSize(64, 48)) << file;
  }
  EXPECT_FALSE(dir.exists("frames/step-000005.png"));
  // Steps 1 to 3 analyse (each a picture of its own); step 4 drops the record, which
  // leaves the background alone.
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
  EXPECT_EQ(coloursOf(frames[3]), std::set<QRgb>{qRgb(51, 102, 153)});
}

// Without a display and without what pictures need, qorhost says what to do and
// draws nothing.
struct NoDisplayCase {
  const char* name;
  std::vector<std::string> args;
  bool noPath;  // PATH holds only an empty directory: no Xvfb
  int status;
  std::string message;  // how standard error begins
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

const NoDisplayCase kNoDisplay[] = {
    {"AWindow", {"."}, false, 1,
     "qorhost: the window needs an X display and DISPLAY is not set; use --batch"},
    {"PicturesWithoutXvfb", {"--snapshot", "p.png", "."}, true, 1,
     "qorhost: pictures need an X display; DISPLAY is not set and Xvfb is not installed "
     "(on Debian: apt-get install xvfb)\n"},
    {"SnapshotDirWithoutSteps", {"--snapshot-dir", "frames", "."}, false, 2,
     "qorhost: --snapshot-dir needs --steps N, the number of pictures\n"},
};

class WithoutADisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(WithoutADisplay, ItSaysWhatToDo) {
  const NoDisplayCase& c = GetParam();
  ModelDir dir;
  dir.writeModel("7 0 137.5 1\n");
  fs::create_directory(dir.path() + "/empty");
  std::vector<std::string> args = {qorhost()}, env = {"DISPLAY", "QORHOST_UNDER_XVFB"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  if (c.noPath) env.push_back("PATH=" + dir.path() + "/empty");
  const ProgramResult r = runProgram({args, dir.path(), env});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir.exists("p.png"));
  EXPECT_FALSE(dir.exists("frames"));
}

INSTANTIATE_TEST_SUITE_P(WindowHost, WithoutADisplay, ::testing::ValuesIn(kNoDisplay),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The window, on an X display ------------------------------------------------

// The window runs until told to close; it has this long to do so.
constexpr int kCloseMs = 20000;

// `qorhost DIR` opens a window titled with the directory, showing the model after the
// steps of --steps; SIGTERM closes it as its close button would: the model is
// destroyed, its output complete, the status 0.
TEST(WindowHost, WindowShowsTheModelAndClosesCleanlyOnSignal) {
  ASSERT_EQ(leakCheckObstacle(), "");
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2 137.5 3\n", {{"BackColor", "0.2 0.4 0.6"}});
  const std::string title = "qorhost: " + fs::canonical(dir.path()).string();
  BackgroundProgram host({{qorhost(), "--steps", "2", "--size", "240x200", dir.path()},
                          "/",
                          {kNoSessionBus}});
  XWindows x;
  ASSERT_TRUE(x.ok());

  unsigned long w = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (w = x.find(title)) != 0; }, 20000))
      << "no window " << title;
  if (w) {
    // Palette entry 1 is the ring's (red), 4 the profile's (yellow).
    const std::set<std::uint32_t> want = {qRgb(51, 102, 153), qRgb(255, 0, 0),
                                          qRgb(255, 255, 0)};
    std::set<std::uint32_t> seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          seen = x.colours(w);
          return std::includes(seen.begin(), seen.end(), want.begin(), want.end());
        },
        20000))
        << seen.size() << " colours in the window";
  }
  EXPECT_TRUE(host.readUntil("7,1,", 5000)) << host.out();
  host.signal(SIGTERM);
  const ProgramResult r = host.wait(kCloseMs);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  const std::string csv = dir.read("out.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
  EXPECT_FALSE(dir.exists(".qglviewer.xml")) << "a viewer state file was left behind";
  EXPECT_EQ(x.find(title), 0u) << "the window is still there";
}

// The model's run() starts continuous stepping, stop() ends it, and restart() makes
// a new model from the module in the same directory after destroying the old one.
TEST(WindowHost, ModelRunsRestartsAndStopsItself) {
  ASSERT_EQ(leakCheckObstacle(), "");
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  ModelDir dir;
  BackgroundProgram host(
      {{qorhost(), "--model", binaryDir() + "/window_probe.qor", "--steps", "1", "."},
       dir.path(),
       {kNoSessionBus}});
  EXPECT_TRUE(host.readUntil("step 2.2\n", 20000)) << host.out() << host.err();
  // Stopped: no step follows in the time of several animation frames.
  EXPECT_FALSE(host.readUntil("step 2.3", 500));
  host.signal(SIGTERM);
  const ProgramResult r = host.wait(kCloseMs);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "made 1\nstep 1.1\nstep 1.2\nstep 1.3\ndestroyed 1\nmade 2\nstep 2.1\nstep 2.2\n"
            "destroyed 2\n");
}

// The window's whole life under valgrind: loading the module, the OpenGL context,
// initDraw, steps and drawing, and the close by the window manager's close button,
// with no memory error and no leak beyond tests/valgrind.supp. (Not SIGTERM: under
// valgrind on a loaded machine the event loop may take up a signal later than the
// second after which a run ends by the signal itself, status 143, which other tests
// check without valgrind.)
TEST(WindowHost, WindowOpensAndClosesCleanUnderValgrind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build, which valgrind cannot run; the sanitizer checks it";
#endif
  const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
  if (valgrind.isEmpty()) GTEST_SKIP() << "valgrind is not installed";
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2 137.5 3\n");
  const std::string title = "qorhost: " + fs::canonical(dir.path()).string();
  // Should dbus-launch still be tried, its forked attempt would report its own heap.
  BackgroundProgram host({{valgrind.toStdString(), "--error-exitcode=99", "--leak-check=full",
                           "--errors-for-leak-kinds=definite", "--keep-debuginfo=yes",
                           "--child-silent-after-fork=yes",
                           "--suppressions=" + std::string(QOR_TESTS_DIR) + "/valgrind.supp",
                           qorhost(), "--steps", "2", "."},
                          dir.path(),
                          {kNoSessionBus}});
  XWindows x;
  ASSERT_TRUE(x.ok());
  unsigned long window = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (window = x.find(title)) != 0; }, 90000))
      << "no window";
  EXPECT_TRUE(host.readUntil("7,1,", 30000)) << host.out();
  EXPECT_TRUE(testing_support::askWindowToClose(window));
  const ProgramResult r = host.wait(90000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << r.err;
}

}  // namespace
