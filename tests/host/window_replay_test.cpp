// Going back and far in the window: one step back, to a step by number, to the next
// record. Wherever it lands, the picture, the results file and the step shown are
// those of a fresh run of that many steps, and standard output holds each step's
// lines once: in the test's own process, and in qorhost's window.

#include <signal.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/gl_display.h"
#include "support/gui_app.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "support/replaying_window.h"
#include "support/x_keys.h"

using testing_support::binaryDir;
using testing_support::GuiApplication;
using testing_support::ModelDir;
using testing_support::ReplayingWindow;

namespace {

// Three records, each analysed at three steps and dropped at the fourth: 7, then 7
// again (told from the first by its primordia, not its id), then 9. From step 13 on
// the input is used up and the model says nothing.
const char kInput[] =
    "7 0 137.5 1 137.5 2 137.5 3\n"
    "7 0 100 1 160 2 120 3\n"
    "9 0 140 1 135 2 150 3\n";
const std::map<std::string, std::string> kParameters = {
    {"BackColor", "0.2 0.4 0.6"}, {"RingPoints", "90"}, {"PrimSect", "12"},
    {"PrimSize", "0.15"}};
constexpr int kFreshSteps = 14;
constexpr long long kIdle = 20;

// A fresh run: after each step, what the window shows and what the model has written.
struct FreshRun {
  std::vector<QImage> pictures;
  std::vector<std::string> out, csv;
};

class Replaying : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!GuiApplication::error().empty()) return;
    dir_ = new ModelDir;
    dir_->writeModel(kInput, kParameters);
    fresh_ = new FreshRun;
    ReplayingWindow w(120, 120, kIdle);
    for (int s = 0;; ++s) {
      fresh_->pictures.push_back(w.viewer.picture());
      fresh_->out.push_back(w.out());
      fresh_->csv.push_back(dir_->read("out.csv"));
      if (s == kFreshSteps) break;
      w.viewer.stepModel();
    }
  }
  static void TearDownTestSuite() {
    delete fresh_;
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(GuiApplication::error(), ""); }

  static ModelDir* dir_;
  static FreshRun* fresh_;
};
ModelDir* Replaying::dir_ = nullptr;
FreshRun* Replaying::fresh_ = nullptr;

// The keys: B Backspace, G, 0-9, ':', '-', R Return, E Escape, N, S.
void type(QWidget& w, const std::string& keys) {
  for (char k : keys) {
    if (k >= '0' && k <= '9') {
      QTest::keyClick(&w, static_cast<Qt::Key>(Qt::Key_0 + (k - '0')));
      continue;
    }
    switch (k) {
      case ':': QTest::keyClick(&w, Qt::Key_Colon); break;
      case '-': QTest::keyClick(&w, Qt::Key_Minus); break;
      case 'B': QTest::keyClick(&w, Qt::Key_Backspace); break;
      case 'G': QTest::keyClick(&w, Qt::Key_G); break;
      case 'R': QTest::keyClick(&w, Qt::Key_Return); break;
      case 'E': QTest::keyClick(&w, Qt::Key_Escape); break;
      case 'N': QTest::keyClick(&w, Qt::Key_N); break;
      case 'S': QTest::keyClick(&w, Qt::Key_S); break;
      default: FAIL() << "no key " << k;
    }
  }
}

struct Move {
  const char* name;
  int start;        // steps taken with S first
  const char* keys; // then these keys
  int lands;        // the step shown then
  int furthest;     // the furthest step taken (its lines are on standard output)
  const char* told = "";  // the window's last message
};
const Move kMoves[] = {
    {"BackOneStep", 7, "B", 6, 7},
    {"BackAtStepZeroStays", 0, "B", 0, 0, "Already at step 0"},
    {"BackTwiceThenStepRepeatsNoLine", 8, "BBS", 7, 8},
    {"GoToAnEarlierStep", 7, "G3R", 3, 7},
    {"GoToALaterStep", 2, "G10R", 10, 10},
    {"GoToStepZero", 5, "G0R", 0, 5},
    {"GoToTheStepShown", 5, "G5R", 5, 5},
    {"GoToWithADigitTakenBack", 9, "G52BR", 5, 9},
    {"GoToForgottenWithEscape", 4, "G2E", 4, 4},
    {"GoToPastTheInputStopsWhenTheModelFallsSilent", 2, "G900R", 11 + kIdle, 11 + kIdle,
     "Stopped at step 31: no analysis in the last 20 steps"},
    {"NextRecordBeforeAnyStep", 0, "N", 1, 1},
    {"NextRecordWithTheSameId", 1, "N", 5, 5},
    {"NextRecordFromTheStepThatDropsOne", 4, "N", 5, 5},
    {"NextRecordWithAnotherId", 6, "N", 9, 9},
    {"NextRecordAfterGoingBack", 10, "G2RN", 5, 10},
    {"NoNextRecordStaysPut", 10, "N", 10, 11 + kIdle,
     "No next record: no analysis in the 20 steps after step 10"},
    {"GoToAnOrganAhead", 2, "G9:1R", 10, 10},
    {"GoToAnOrganBehind", 11, "G9:0R", 9, 11},
    {"GoToAnOrganNotYetTakenOfTheRecordShown", 2, "G7:2R", 3, 3},
    {"GoToAnOrganOfASharedIdTakesTheFirstRecord", 7, "G7:0R", 1, 7},
    {"GoToAnOrganAfterGoingBack", 10, "G2RG9:2R", 11, 11},
    {"GoToAnOrganNotAnalysedStaysPut", 2, "G7:3R", 2, 11 + kIdle,
     "Record 7 has no primordium 3 analysed (only 0 to 2)"},
    {"GoToAnOrganOfNoRecordStaysPut", 5, "G8:0R", 5, 11 + kIdle,
     "No record 8 is analysed in the input"},
    {"GoToANegativeRecordId", 3, "G-4:0R", 3, 11 + kIdle, "No record -4 is analysed in the input"},
    {"GoToNeitherAStepNorAnOrgan", 4, "G5:R", 4, 4, "Not a step nor record:primordium: 5:"},
    {"GoToANegativeStep", 4, "G-5R", 4, 4, "Not a step nor record:primordium: -5"},
};

void PrintTo(const Move& m, std::ostream* os) { *os << m.name; }

class Move_ : public Replaying, public ::testing::WithParamInterface<Move> {};

TEST_P(Move_, LandsWhereAFreshRunWould) {
  const Move& m = GetParam();
  ReplayingWindow w(120, 120, kIdle);
  for (int s = 0; s < m.start; ++s) QTest::keyClick(&w.viewer, Qt::Key_S);
  type(w.viewer, m.keys);

  EXPECT_EQ(w.replay.step(), m.lands);
  ASSERT_GE(w.viewer.overlayText().size(), 2);
  EXPECT_EQ(w.viewer.overlayText()[1].toStdString(), "step " + std::to_string(m.lands));
  const int landed = std::min(m.lands, kFreshSteps);
  EXPECT_TRUE(w.viewer.picture() == fresh_->pictures[landed]) << "not the fresh run's picture";
  EXPECT_EQ(dir_->read("out.csv"), fresh_->csv[landed]);
  EXPECT_EQ(w.out(), fresh_->out[std::min(m.furthest, kFreshSteps)]);
  EXPECT_FALSE(w.viewer.animationIsStarted()) << "Return started continuous stepping";
  EXPECT_EQ(w.viewer.lastMessage().toStdString(), m.told);
}

INSTANTIATE_TEST_SUITE_P(Keys, Move_, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// The pictures differ from step to step, so that landing on the right one means
// something; and the fresh run is the model's own, as it runs with no window.
TEST_F(Replaying, TheFreshRunIsTheModelsOwn) {
  for (int s = 1; s <= 12; ++s)
    EXPECT_FALSE(fresh_->pictures[s] == fresh_->pictures[s - 1]) << "step " << s;
  const std::string& out = fresh_->out[kFreshSteps];
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9) << out;
  EXPECT_EQ(fresh_->out[12], out) << "lines after the input was used up";

  testing_support::CoutCapture plain;
  {
    MyModel m(nullptr);
    for (int s = 0; s < kFreshSteps; ++s) m.step();
  }
  EXPECT_EQ(plain.text(), out);
  EXPECT_EQ(dir_->read("out.csv"), fresh_->csv[kFreshSteps]);
}

// qorhost's own window: the keys reach the replay through the session, which makes
// the model anew from its module; afterwards standard output is that of one run to the
// furthest step shown and the results file that of a run to the step shown.
TEST(QorhostWindow, KeysGoBackAndFarThroughItsSession) {
  ASSERT_EQ(GuiApplication::error(), "");
  ModelDir dir;
  dir.writeModel(kInput, kParameters);
  const std::string qorhost = binaryDir() + "/qorhost";
  auto batch = [&](int steps) {
    const auto r = testing_support::runProgram(
        {{qorhost, "--batch", "--quiet", "--steps", std::to_string(steps), "."}, dir.path(), {}});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::make_pair(r.out, dir.read("out.csv"));
  };
  const auto [out9, csv9] = batch(9);
  const auto [out8, csv8] = batch(8);
  ASSERT_NE(csv8, csv9);

  testing_support::BackgroundProgram host(
      {{qorhost, "--steps", "3", "--size", "200x200", "."}, dir.path(),
       {testing_support::kNoSessionBus}});
  testing_support::XWindows x;
  ASSERT_TRUE(x.ok());
  const std::string title = "qorhost: " + std::filesystem::canonical(dir.path()).string();
  unsigned long window = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (window = x.find(title)) != 0; }, 20000))
      << "no window " << title << "\n" << host.err();
  // The overlay's light text shows in the window.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return x.colours(window).count(qRgb(255, 255, 255)) > 0; }, 10000));

  // Steps 4 and 5, back to 2, on to 3, to 2, to 9 and back to 8.
  ASSERT_TRUE(testing_support::typeKeys(
      window, {"s", "s", "BackSpace", "BackSpace", "BackSpace", "s", "g", "2", "Return", "g",
               "9", "Return", "BackSpace"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.out() == out9 && dir.read("out.csv") == csv8; },
                              20000))
      << host.out() << "\n" << dir.read("out.csv");
  host.signal(SIGTERM);
  const testing_support::ProgramResult r = host.wait(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out9);
  EXPECT_EQ(dir.read("out.csv"), csv8);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GuiApplication);
  return RUN_ALL_TESTS();
}
