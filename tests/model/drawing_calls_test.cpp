// The drawing, as the OpenGL and palette calls it makes, without a screen: the model
// draws into the recording stand-in of gl_recorder.h.

#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/gl_recorder.h"
#include "host/viewer.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "support/test_name.h"

using testing_support::begin;
using testing_support::clearColor;
using testing_support::clearGlCalls;
using testing_support::color;
using testing_support::end;
using testing_support::GlCall;
using testing_support::glCalls;
using testing_support::lineWidth;
using testing_support::ModelDir;
using testing_support::testNameOf;
using testing_support::vertex;

namespace {

constexpr double kTurn = 6.283;
constexpr double kBase = 2.71828;
// Distinct palette indices, so that every recorded colour says which member chose it.
constexpr int kRing = 11, kPrim = 12, kP1 = 13, kIdPrim = 14;

struct Placed {
  double x, y, age;
};

// A model whose parameters are `overrides` over the test defaults, with the palette
// of recorded indices, and whose analysis state is then set by hand.
class DrawnModel {
 public:
  explicit DrawnModel(std::map<std::string, std::string> overrides = {}) {
    const std::map<std::string, std::string> colours = {
        {"RingColor", std::to_string(kRing)},
        {"PrimColor", std::to_string(kPrim)},
        {"P1Color", std::to_string(kP1)},
        {"idPrimColor", std::to_string(kIdPrim)}};
    overrides.insert(colours.begin(), colours.end());
    dir_.writeModel("", overrides);
    dir_.write("pal.map", testing_support::indexPalette());
    model_ = std::make_unique<MyModel>(nullptr);
  }

  MyModel& model() { return *model_; }

  // prims as given; curPrim and lastPrim as the step that analysed prims[curPrim - 1]
  // would have left them.
  void show(const std::vector<Placed>& placed, int curPrim, int lastPrim, double bestAngle) {
    model_->prims.clear();
    for (const Placed& p : placed) {
      PrimordiumVertex v;
      v->x = p.x;
      v->y = p.y;
      v->age = p.age;
      model_->prims.push_back(v);
    }
    model_->curPrim = curPrim;
    model_->lastPrim = lastPrim;
    model_->bestAngle = bestAngle;
  }

  std::vector<GlCall> draw() {
    clearGlCalls();
    model_->draw();
    return glCalls();
  }

 private:
  ModelDir dir_;
  std::unique_ptr<MyModel> model_;
};

// Builders of expected sequences. The disk's rim angles are pinned literally by the
// DisksHaveTheirSectors test; here they follow the same rule.
void disk(std::vector<GlCall>& c, double cx, double cy, double size, int sectors) {
  c.push_back(begin(GL_TRIANGLE_FAN));
  c.push_back(vertex(cx, cy));
  for (int j = 0; j <= sectors; ++j) {
    const double a = kTurn * j / sectors;
    c.push_back(vertex(cx + size * std::cos(a), cy + size * std::sin(a)));
  }
  c.push_back(end());
}

void lineFromCentre(std::vector<GlCall>& c, double x, double y) {
  c.push_back(lineWidth(2.0f));
  c.push_back(begin(GL_LINES));
  c.push_back(vertex(0, 0));
  c.push_back(vertex(x, y));
  c.push_back(end());
}

// A loop through the ring angles at radius r.
void loop(std::vector<GlCall>& c, int points, double r) {
  c.push_back(begin(GL_LINE_LOOP));
  for (int k = 0; k < points; ++k) {
    const double t = kTurn * k / points;
    c.push_back(vertex(r * std::cos(t), r * std::sin(t)));
  }
  c.push_back(end());
}

std::vector<GlCall> only(const std::vector<GlCall>& calls, GlCall::Kind kind) {
  std::vector<GlCall> out;
  for (const GlCall& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

// The calls from the n-th glBegin (0 first) to its glEnd, both included.
std::vector<GlCall> primitive(const std::vector<GlCall>& calls, int n) {
  std::vector<GlCall> out;
  for (const GlCall& c : calls) {
    if (c.kind == GlCall::Begin) --n;
    if (n == -1) out.push_back(c);
    if (n == -1 && c.kind == GlCall::End) break;
  }
  return out;
}

struct NoAnalysisCase {
  const char* name;
  int curPrim;
  bool withPrims;
};

void PrintTo(const NoAnalysisCase& c, std::ostream* os) { *os << c.name; }

const NoAnalysisCase kNoAnalysis[] = {
    {"NoRecordLoaded", 0, true},
    {"CurPrimNegative", -1, true},
    {"CurPrimSetButPrimsEmpty", 2, false},
};

class WithoutAnAnalysis : public ::testing::TestWithParam<NoAnalysisCase> {};

TEST_P(WithoutAnAnalysis, NothingIsDrawn) {
  const NoAnalysisCase& c = GetParam();
  DrawnModel m;
  std::vector<Placed> prims;
  if (c.withPrims) prims = {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}};
  m.show(prims, c.curPrim, 2, 0.5);
  EXPECT_EQ(m.draw(), std::vector<GlCall>{});
}

INSTANTIATE_TEST_SUITE_P(DrawingCalls, WithoutAnAnalysis, ::testing::ValuesIn(kNoAnalysis),
                         [](const auto& info) { return std::string(info.param.name); });

// A new model, and one whose record was just dropped.
TEST(DrawingCalls, NothingIsDrawnBeforeTheFirstAnalysisNorAfterADroppedRecord) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1\n", {{"MinPrims", "3"}});
  MyModel fresh(nullptr);
  clearGlCalls();
  fresh.draw();
  EXPECT_EQ(glCalls(), std::vector<GlCall>{});
  fresh.step();
  ASSERT_EQ(fresh.curPrim, 0);
  fresh.draw();
  EXPECT_EQ(glCalls(), std::vector<GlCall>{});
}

// The whole picture of the analysed primordium alone: its disk and line, the best
// position, a profile of radius 1 (no acting primordia) and the ring over it.
TEST(DrawingCalls, WindowOfTheAnalysedPrimordiumAloneIsDrawnInFull) {
  DrawnModel m({{"PrimSect", "3"}, {"PrimSize", "0.1"}, {"RingPoints", "3"},
                {"InhibScale", "0.5"}});
  m.show({{9, 9, 0}, {0.6, -0.8, 1}}, 2, 1, 2.0);

  std::vector<GlCall> want;
  want.push_back(color(kP1));
  disk(want, 0.6, -0.8, 0.1, 3);
  want.push_back(color(kPrim));
  lineFromCentre(want, 0.6, -0.8);
  want.push_back(color(kIdPrim));
  lineFromCentre(want, std::cos(2.0), std::sin(2.0));
  disk(want, std::cos(2.0), std::sin(2.0), 0.1, 3);
  loop(want, 3, 1.0);
  want.push_back(color(kRing));
  loop(want, 3, 1.0);
  EXPECT_EQ(m.draw(), want);
}

// Three primordia in the window; alpha and beta 0 make every profile term 1, so the
// profile is the circle of radius 1 + 2 x InhibScale. The primordium before the
// window is not drawn.
TEST(DrawingCalls, WindowOfThreePrimordiaIsDrawnInFull) {
  DrawnModel m({{"PrimSect", "2"}, {"PrimSize", "0.25"}, {"RingPoints", "5"},
                {"InhibScale", "0.3"}, {"alpha", "0"}, {"beta", "0"}});
  m.show({{7, 7, 0}, {0, 1, 1}, {-1.5, 0, 2}, {0, -2, 3.5}}, 2, 3, 4.0);

  std::vector<GlCall> want;
  want.push_back(color(kP1));
  disk(want, 0, 1, 0.25, 2);
  want.push_back(color(kPrim));
  lineFromCentre(want, 0, 1);
  for (const Placed& p : {Placed{-1.5, 0, 2}, Placed{0, -2, 3.5}}) {
    want.push_back(color(kPrim));
    disk(want, p.x, p.y, 0.25, 2);
    want.push_back(color(kPrim));
    lineFromCentre(want, p.x, p.y);
  }
  want.push_back(color(kIdPrim));
  lineFromCentre(want, std::cos(4.0), std::sin(4.0));
  disk(want, std::cos(4.0), std::sin(4.0), 0.25, 2);
  loop(want, 5, 2 * 0.3 + 1.0);
  want.push_back(color(kRing));
  loop(want, 5, 1.0);
  EXPECT_EQ(m.draw(), want);
}

struct PaletteCallsCase {
  const char* name;
  int curPrim, lastPrim;
  std::vector<GlCall> colours;
  size_t lineWidths;
};

void PrintTo(const PaletteCallsCase& c, std::ostream* os) { *os << c.name; }

std::vector<PaletteCallsCase> paletteCallsCases() {
  return {
      {"AnalysedPrimordiumAlone", 1, 0,
       {color(kP1), color(kPrim), color(kIdPrim), color(kRing)}, 2},
      {"ThreePrimordia", 1, 2,
       {color(kP1), color(kPrim), color(kPrim), color(kPrim), color(kPrim), color(kPrim),
        color(kIdPrim), color(kRing)},
       4},
      {"EmptyWindowOfANegativeMaxPrims", 2, 0, {color(kIdPrim), color(kRing)}, 1},
  };
}

class PaletteAndLineWidthCalls : public ::testing::TestWithParam<PaletteCallsCase> {};

TEST_P(PaletteAndLineWidthCalls, FollowTheWindow) {
  const PaletteCallsCase& c = GetParam();
  DrawnModel m;
  m.show({{1, 0, 0}, {2, 0, 1}, {0, 3, 2}, {0, -4, 3}}, c.curPrim, c.lastPrim, 0);
  const std::vector<GlCall> calls = m.draw();
  EXPECT_EQ(only(calls, GlCall::Color), c.colours);
  EXPECT_EQ(only(calls, GlCall::LineWidth), std::vector<GlCall>(c.lineWidths, lineWidth(2.0f)));
}

INSTANTIATE_TEST_SUITE_P(DrawingCalls, PaletteAndLineWidthCalls,
                         ::testing::ValuesIn(paletteCallsCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct SectorCase {
  const char* name;
  const char* primSect;
  std::vector<GlCall> fan;
};

void PrintTo(const SectorCase& c, std::ostream* os) { *os << c.name; }

std::vector<SectorCase> sectorCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"FourSectorsFiveRimVerticesFrom0To6283", "4",
       {begin(GL_TRIANGLE_FAN), vertex(1, 2), vertex(1 + 0.5 * std::cos(0.0), 2 + 0.5 * std::sin(0.0)),
        vertex(1 + 0.5 * std::cos(kTurn / 4), 2 + 0.5 * std::sin(kTurn / 4)),
        vertex(1 + 0.5 * std::cos(2 * kTurn / 4), 2 + 0.5 * std::sin(2 * kTurn / 4)),
        vertex(1 + 0.5 * std::cos(3 * kTurn / 4), 2 + 0.5 * std::sin(3 * kTurn / 4)),
        vertex(1 + 0.5 * std::cos(kTurn), 2 + 0.5 * std::sin(kTurn)), end()}},
      {"ZeroSectorsOneRimVertexAtTheAngle0Over0", "0",
       {begin(GL_TRIANGLE_FAN), vertex(1, 2), vertex(nan, nan), end()}},
      {"NegativeSectorsTheCentreAlone", "-3", {begin(GL_TRIANGLE_FAN), vertex(1, 2), end()}},
  };
}

class Disks : public ::testing::TestWithParam<SectorCase> {};

TEST_P(Disks, HaveTheirSectors) {
  const SectorCase& c = GetParam();
  DrawnModel m({{"PrimSect", c.primSect}, {"PrimSize", "0.5"}});
  m.show({{1, 2, 0}, {3, 0, 1}}, 1, 1, 0);
  const std::vector<GlCall> calls = m.draw();
  EXPECT_EQ(primitive(calls, 0), c.fan);
  // The line from the centre follows the disk whatever its shape.
  EXPECT_EQ(primitive(calls, 1),
            (std::vector<GlCall>{begin(GL_LINES), vertex(0, 0), vertex(1, 2), end()}));
}

INSTANTIATE_TEST_SUITE_P(DrawingCalls, Disks, ::testing::ValuesIn(sectorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class NoRingPoints : public ::testing::TestWithParam<const char*> {};

TEST_P(NoRingPoints, GiveEmptyLoopsButThePrimordiaStillShow) {
  const char* points = GetParam();
  {
    DrawnModel m({{"RingPoints", points}, {"PrimSect", "3"}});
    m.show({{1, 0, 0}, {2, 0, 1}, {0, 3, 2}}, 1, 2, 0.25);
    const std::vector<GlCall> calls = m.draw();
    const std::vector<GlCall> tail(calls.end() - 5, calls.end());
    EXPECT_EQ(tail, (std::vector<GlCall>{begin(GL_LINE_LOOP), end(), color(kRing),
                                         begin(GL_LINE_LOOP), end()}));
    // Three primordia and the best position, each a disk and a line.
    EXPECT_EQ(only(calls, GlCall::Begin).size(), 8u + 2u);
    EXPECT_EQ(primitive(calls, 6), (std::vector<GlCall>{begin(GL_LINES), vertex(0, 0),
                                                         vertex(std::cos(0.25), std::sin(0.25)),
                                                         end()}));
  }
}

INSTANTIATE_TEST_SUITE_P(DrawingCalls, NoRingPoints, ::testing::Values("0", "-3"),
                         [](const auto& info) {
                           return std::string(info.param[0] == '-' ? "RingPointsMinus3"
                                                                   : "RingPoints0");
                         });

// The profile's radius at a ring angle is 1 + InhibScale x the sum over the acting
// primordia of 2.71828^(-alpha d) x 2.71828^(-beta (age - age of the first acting)).
// Each case reads the first vertex, at ring angle 0 (ring point (1, 0)).
struct ProfileCase {
  const char* name;
  std::vector<Placed> acting;
  const char* alpha;
  const char* beta;
  const char* inhibScale;
  double x;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

std::vector<ProfileCase> profileCases() {
  return {
      {"base 2.71828 at distance 1", {{2, 0, 1}}, "1", "1", "1", 1 + std::pow(kBase, -1.0)},
      {"distance in both coordinates", {{1, 3, 1}}, "1", "0", "1", 1 + std::pow(kBase, -3.0)},
      {"the first acting primordium has age factor 1", {{1, 0, 4}}, "0", "2", "1", 2.0},
      {"later ages measured from the first acting one", {{1, 0, 4}, {1, 0, 5.5}}, "0", "1",
       "1", (1 + std::pow(kBase, -1.5)) * 1 + 1.0},
      {"InhibScale scales the sum", {{2, 0, 1}, {2, 0, 1}}, "1", "1", "0.25",
       (std::pow(kBase, -1.0) + std::pow(kBase, -1.0)) * 0.25 + 1.0},
      {"InhibScale 0: the unit circle", {{2, 0, 1}}, "1", "1", "0", 1.0},
  };
}

class Profile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(Profile, SumsTheActingPrimordia) {
  const ProfileCase& c = GetParam();
  {
    DrawnModel m({{"alpha", c.alpha}, {"beta", c.beta}, {"InhibScale", c.inhibScale},
                  {"RingPoints", "4"}});
    // The analysed primordium (age 0) is far older than the acting ones: were ages
    // measured from it, the age factors would differ.
    std::vector<Placed> prims = {{0, -1, 0}};
    prims.insert(prims.end(), c.acting.begin(), c.acting.end());
    m.show(prims, 1, static_cast<int>(prims.size()) - 1, 0);
    const std::vector<GlCall> calls = m.draw();
    const std::vector<GlCall> profile = primitive(calls, 2 * static_cast<int>(prims.size()) + 2);
    ASSERT_EQ(profile.size(), 6u);
    EXPECT_EQ(profile[0], begin(GL_LINE_LOOP));
    EXPECT_EQ(profile[1], vertex(c.x, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(DrawingCalls, Profile, ::testing::ValuesIn(profileCases()),
                         [](const auto& info) { return testNameOf(info.param.name); });

// The base is 2.71828 raised with pow, which shows in the seventh significant digit:
// the profile rows above tell it from e.
TEST(DrawingCalls, TheProfilesBaseIsNotE) {
  EXPECT_GT(std::abs((1 + std::pow(kBase, -1.0)) - (1 + std::exp(-1.0))), 1e-7);
}

TEST(DrawingCalls, InhibScaleZeroPutsTheProfileOnTheRing) {
  DrawnModel m({{"InhibScale", "0"}, {"RingPoints", "7"}});
  m.show({{1, 0, 0}, {0.5, 2, 1}, {-3, 0.5, 1.5}}, 1, 2, 1);
  const std::vector<GlCall> calls = m.draw();
  std::vector<GlCall> ring;
  loop(ring, 7, 1.0);
  EXPECT_EQ(primitive(calls, 8), ring);
  EXPECT_EQ(primitive(calls, 9), ring);
}

// What the model holds, as far as drawing could change it.
struct State {
  std::vector<VertexData> prims;
  std::vector<int> counts;
  int curPrim, lastPrim, dataId;
  double bestAngle;
  bool operator==(const State& o) const {
    if (prims.size() != o.prims.size()) return false;
    for (size_t i = 0; i < prims.size(); ++i)
      if (prims[i].age != o.prims[i].age || prims[i].angle != o.prims[i].angle ||
          prims[i].x != o.prims[i].x || prims[i].y != o.prims[i].y)
        return false;
    return counts == o.counts && curPrim == o.curPrim && lastPrim == o.lastPrim &&
           dataId == o.dataId && bestAngle == o.bestAngle;
  }
};

State stateOf(const MyModel& m) {
  State s{{}, {}, m.curPrim, m.lastPrim, m.dataId, m.bestAngle};
  for (const PrimordiumVertex& p : m.prims) {
    s.prims.push_back(*p);
    s.counts.push_back(p.count());
  }
  return s;
}

// After real steps: the drawing shows what the step left, changes none of it, and is
// made afresh on every call.
TEST(DrawingCalls, DrawingShowsTheLastStepAndChangesNothing) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2 137.5 3\n",
                 {{"RingColor", std::to_string(kRing)}, {"PrimColor", std::to_string(kPrim)},
                  {"P1Color", std::to_string(kP1)}, {"idPrimColor", std::to_string(kIdPrim)},
                  {"RingPoints", "12"}, {"MaxPrims", "2"}});
  dir.write("pal.map", testing_support::indexPalette());
  MyModel m(nullptr);
  testing_support::CoutCapture quiet;
  m.step();
  m.step();
  ASSERT_EQ(m.curPrim, 2);
  ASSERT_EQ(m.lastPrim, 3);

  const State before = stateOf(m);
  clearGlCalls();
  m.draw();
  const std::vector<GlCall> first = glCalls();
  EXPECT_TRUE(stateOf(m) == before) << "draw() changed the model or a reference count";

  // The analysed primordium, prims[1], stands on the ring at its angle; each line
  // from the centre ends at a primordium of the window, then at the best position.
  const std::vector<GlCall> fan = primitive(first, 0);
  ASSERT_GE(fan.size(), 2u);
  EXPECT_EQ(fan[1], vertex(m.prims[1]->x, m.prims[1]->y));
  EXPECT_NEAR(std::hypot(m.prims[1]->x, m.prims[1]->y), 1.0, 1e-12);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(primitive(first, 2 * i - 1)[2], vertex(m.prims[i]->x, m.prims[i]->y)) << i;
  EXPECT_EQ(primitive(first, 6)[2], vertex(std::cos(m.bestAngle), std::sin(m.bestAngle)));

  clearGlCalls();
  m.draw();
  EXPECT_EQ(glCalls(), first) << "two calls between steps differ";

  // Nothing is cached: a moved primordium is drawn where it now is.
  m.prims[2]->x += 0.5;
  clearGlCalls();
  m.draw();
  EXPECT_EQ(primitive(glCalls(), 3)[2], vertex(m.prims[2]->x, m.prims[2]->y));
  EXPECT_NE(glCalls(), first);
}

// initDraw needs a Viewer, a widget, so a QApplication; the minimal platform makes one
// without a display (and says that it has no OpenGL widgets: no context is made). The
// offscreen platform would do as well but loses its screen when the application goes.
class WithApplication : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set afresh for each suite: QApplication takes the options it knows out of them.
    static int argc;
    static char arg0[] = "drawing_calls_test", arg1[] = "-platform", arg2[] = "minimal";
    static char* argv[4];
    argc = 3;
    argv[0] = arg0, argv[1] = arg1, argv[2] = arg2, argv[3] = nullptr;
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static QApplication* app_;
};
QApplication* WithApplication::app_ = nullptr;

struct FramingCase {
  const char* name;
  const char* backColor;
  const char* zoomRadius;
  GlCall clear;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

std::vector<FramingCase> framingCases() {
  return {
      {"NearestFloats", "0.2 0.4 0.6", "1.5", clearColor(0.2f, 0.4f, 0.6f, 1.0f)},
      {"OutOfRangePassedOn", "1.5 -0.25 2", "0.1", clearColor(1.5f, -0.25f, 2.0f, 1.0f)},
      {"Radius0", "0 0 0", "0", clearColor(0, 0, 0, 1.0f)},
      {"NegativeRadius", "1 1 1", "-2", clearColor(1, 1, 1, 1.0f)},
  };
}

class InitDraw : public WithApplication, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(InitDraw, SetsTheClearColourAndFramesTheSphereOfZoomRadius) {
  const FramingCase& c = GetParam();
  {
    DrawnModel m({{"BackColor", c.backColor}, {"ZoomRadius", c.zoomRadius}});
    Viewer viewer(nullptr);
    // A copy of the viewer's camera, framed as initDraw must frame the viewer's.
    qglviewer::Camera reference(*viewer.camera());
    const float radius = static_cast<float>(std::stod(c.zoomRadius));

    for (int call = 0; call < 2; ++call) {
      SCOPED_TRACE(call == 0 ? "before any step" : "after a step, again");
      reference.fitSphere(qglviewer::Vec(0, 0, 0), radius);
      clearGlCalls();
      m.model().initDraw(&viewer);
      EXPECT_EQ(glCalls(), std::vector<GlCall>{c.clear});
      const qglviewer::Vec at = viewer.camera()->position(), want = reference.position();
      EXPECT_EQ(at.x, want.x);
      EXPECT_EQ(at.y, want.y);
      EXPECT_EQ(at.z, want.z);
      testing_support::CoutCapture quiet;
      m.model().step();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DrawingCalls, InitDraw, ::testing::ValuesIn(framingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using Hooks = WithApplication;

TEST_F(Hooks, WithoutAViewerAndThroughTheBaseReachTheModel) {
  DrawnModel m;
  m.show({{1, 0, 0}, {2, 0, 1}}, 1, 1, 0);
  Model& base = m.model();

  clearGlCalls();
  base.initDraw();
  EXPECT_EQ(glCalls(), std::vector<GlCall>{}) << "initDraw() without a viewer does nothing";

  const std::vector<GlCall> direct = m.draw();
  ASSERT_FALSE(direct.empty());
  Viewer viewer(nullptr);
  clearGlCalls();
  base.draw(&viewer);
  EXPECT_EQ(glCalls(), direct) << "draw(Viewer*) does not reach MyModel::draw";
}

}  // namespace
