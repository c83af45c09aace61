// The window under stress: closed in the middle of continuous stepping, and the
// model restarted in the middle of a run. Either ends with status 0, the model
// destroyed and its CSV file holding whole records that match the lines shown. In
// the sanitizer build the host's own leak check runs too, at its exit.
//
// restarting.qor wraps the real model (tests/host/restarting_model.cpp): it starts
// continuous stepping at its first step and, when told, asks for a restart.

#include <signal.h>

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <algorithm>
#include <filesystem>

#include "support/gl_display.h"
#include "support/leak_check.h"
#include "support/lines.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "support/x_close.h"

using testing_support::askWindowToClose;
using testing_support::BackgroundProgram;
using testing_support::binaryDir;
using testing_support::kNoSessionBus;
using testing_support::leakCheckObstacle;
using testing_support::linesOf;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::VirtualDisplay;
using testing_support::XWindows;

namespace fs = std::filesystem;

namespace {

// Forty records of twelve primordia: far more steps than a test waits for.
std::string input() {
  std::string text;
  for (int r = 1; r <= 40; ++r) {
    text += std::to_string(r) + " 0";
    for (int i = 1; i < 12; ++i) text += " 137.5 " + std::to_string(i);
    text += "\n";
  }
  return text;
}

// qorhost showing restarting.qor on the model directory `dir`, in the background,
// after `steps` steps taken before the window opens.
BackgroundProgram window(const ModelDir& dir, std::vector<std::string> env,
                         const std::string& steps = "1") {
  env.push_back(kNoSessionBus);
  return BackgroundProgram({{binaryDir() + "/qorhost", "--model", binaryDir() + "/restarting.qor",
                             "--steps", steps, "--size", "200x200", "."},
                            dir.path(),
                            env});
}

// The analysis lines among what the wrapper says.
std::vector<std::string> analysesIn(const std::vector<std::string>& lines) {
  std::vector<std::string> analyses;
  for (const std::string& l : lines)
    if (l.rfind("made ", 0) != 0 && l.rfind("destroyed ", 0) != 0) analyses.push_back(l);
  return analyses;
}

bool isPrefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The CSV file holds the record of every line the last model showed, and nothing else.
void expectRecordsOf(const ModelDir& dir, const std::vector<std::string>& shown,
                     const std::string& wholeCsv) {
  const std::string csv = dir.read("out.csv");
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.back(), '\n');
  EXPECT_EQ(wholeCsv.compare(0, csv.size(), csv), 0) << "a prefix of the batch run's file";
  std::vector<std::string> records = linesOf(csv);
  records.erase(records.begin());
  ASSERT_EQ(records.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(records[i], shown[i].substr(0, shown[i].rfind(',') + 1));
}

struct Batch {
  std::vector<std::string> lines;
  std::string csv;
};

Batch batchRun() {
  ModelDir dir;
  dir.writeModel(input());
  const ProgramResult r =
      runProgram({{binaryDir() + "/qorhost", "--batch", "--quiet", dir.path()}, "", {"DISPLAY"}});
  return {linesOf(r.out), dir.read("out.csv")};
}

// A display, the batch run to compare with, and the model directory of the window.
class WindowRobustness : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(leakCheckObstacle(), "");
    ASSERT_TRUE(display_.ok()) << display_.error();
    batch_ = batchRun();
    dir_.writeModel(input());
  }

  VirtualDisplay display_;
  Batch batch_;
  ModelDir dir_;
};

// Closing the window as a window manager does, or by a signal, while it steps on by
// itself.
struct CloseCase {
  const char* name;
  bool bySignal;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

const CloseCase kCloses[] = {{"ByTheWindowManager", false}, {"BySigterm", true}};

class ClosedDuringContinuousStepping : public WindowRobustness,
                                       public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosedDuringContinuousStepping, EndsCleanly) {
  const Batch& batch = batch_;
  const ModelDir& dir = dir_;
  BackgroundProgram host = window(dir, {});
  XWindows x;
  ASSERT_TRUE(x.ok());
  const std::string title = "qorhost: " + fs::canonical(dir.path()).string();
  unsigned long id = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (id = x.find(title)) != 0; }, 30000)) << host.err();
  // Stepping on by itself: ten analyses and more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return analysesIn(linesOf(host.out())).size() >= 10; },
                              30000))
      << host.out() << host.err();
  if (GetParam().bySignal)
    host.signal(SIGTERM);
  else
    ASSERT_TRUE(askWindowToClose(id));
  const ProgramResult r = host.wait(30000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(x.find(title), 0u) << "the window is still there";

  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "made 1");
  EXPECT_EQ(lines.back(), "destroyed 1") << "the model was destroyed as the window closed";
  const std::vector<std::string> shown = analysesIn(lines);
  EXPECT_TRUE(isPrefix(shown, batch.lines)) << "the lines are those of the batch run";
  EXPECT_LT(shown.size(), batch.lines.size()) << "closed in the middle";
  expectRecordsOf(dir, shown, batch.csv);
}

INSTANTIATE_TEST_SUITE_P(WindowRobustness, ClosedDuringContinuousStepping,
                         ::testing::ValuesIn(kCloses),
                         [](const auto& info) { return std::string(info.param.name); });

// The model asks for its restart at its fifth step: during continuous stepping, or
// among the steps before the window opens (eight of them: three more would reach the
// old model were the restart put off to the event loop).
struct RestartCase {
  const char* name;
  const char* stepsBeforeTheWindow;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

const RestartCase kRestarts[] = {{"DuringContinuousStepping", "1"},
                                 {"InTheStepsBeforeTheWindowOpens", "8"}};

class RestartInTheMiddleOfARun : public WindowRobustness,
                                 public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartInTheMiddleOfARun, MakesTheModelAnewBeforeItsNextStep) {
  const Batch& batch = batch_;
  const ModelDir& dir = dir_;
  BackgroundProgram host =
      window(dir, {"QOR_RESTART_AFTER=5"}, GetParam().stepsBeforeTheWindow);
  // The third model runs on; five of its analyses and the test ends it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<std::string> lines = linesOf(host.out());
        const auto third = std::find(lines.begin(), lines.end(), "made 3");
        return third != lines.end() && lines.end() - third > 5;
      },
      60000))
      << host.out() << host.err();
  host.signal(SIGTERM);
  const ProgramResult r = host.wait(30000);
  EXPECT_EQ(r.status, 0) << r.err;

  // Each model is destroyed, its output file closed, before the next is made, and
  // each starts the input afresh: five steps, the last of which asked for the restart.
  const std::vector<std::string> lines = linesOf(r.out);
  const std::vector<std::string> first(batch.lines.begin(), batch.lines.begin() + 5);
  std::vector<std::string> expected = {"made 1"};
  for (int model = 1; model <= 2; ++model) {
    expected.insert(expected.end(), first.begin(), first.end());
    expected.push_back("destroyed " + std::to_string(model));
    expected.push_back("made " + std::to_string(model + 1));
  }
  ASSERT_GT(lines.size(), expected.size() + 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lines.begin())) << r.out;
  EXPECT_EQ(lines.back(), "destroyed 3");
  const std::vector<std::string> third(lines.begin() + expected.size(), lines.end() - 1);
  EXPECT_TRUE(isPrefix(third, batch.lines));
  expectRecordsOf(dir, third, batch.csv);
}

INSTANTIATE_TEST_SUITE_P(WindowRobustness, RestartInTheMiddleOfARun, ::testing::ValuesIn(kRestarts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
