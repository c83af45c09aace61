// The window under stress: closed in the middle of continuous stepping, and the
// model restarted in the middle of a run. Either ends with status 0, the model
// destroyed and its CSV file holding whole records that match the lines shown. In
// the sanitizer build the host's own leak check runs too, at its exit.
//
// restarting.qor wraps the real model (tests/restarting_model.cpp): it starts
// continuous stepping at its first step and, when told, asks for a restart.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "gl_display.h"
#include "model_dir.h"
#include "run_program.h"
#include "x_close.h"

using testing_support::askWindowToClose;
using testing_support::binaryDir;
using testing_support::ModelDir;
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

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool eventually(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// qorhost in the background with its standard output and error in files of `dir`.
class Window {
 public:
  Window(const ModelDir& dir, const std::vector<std::string>& env) : dir_(dir) {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // not left running by a test that dies
      const int in = open("/dev/null", O_RDONLY);
      const int out = open((dir.path() + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((dir.path() + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      const std::string qorhost = binaryDir() + "/qorhost";
      const std::string module = binaryDir() + "/restarting.qor";
      execl(qorhost.c_str(), qorhost.c_str(), "--model", module.c_str(), "--steps", "1",
            "--size", "200x200", ".", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Window() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string out() const { return dir_.read(".stdout"); }
  std::string err() const { return dir_.read(".stderr"); }

  // The exit status (128 + signal when killed), or -1 if still running after `ms`.
  int wait(int ms) {
    eventually(
        [&] {
          int st;
          if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
          status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
          return true;
        },
        ms);
    return status_;
  }
  void signal(int sig) const { kill(pid_, sig); }

 private:
  const ModelDir& dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// A window on the display makes Qt connect to the session bus; where none runs, as on
// a test machine, libdbus would start dbus-launch and report that one's memory.
const char* kNoSessionBus = "DBUS_SESSION_BUS_ADDRESS=disabled:";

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

// A sanitizer build checks the host's leaks at its exit, which sees through Mesa's
// driver only while that stays loaded (tests/sanitizers/keep_gl_drivers.cpp).
::testing::AssertionResult leakCheckCanRun() {
#if defined(__SANITIZE_ADDRESS__)
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload || !std::strstr(preload, "keep_gl_drivers"))
    return ::testing::AssertionFailure()
           << "run the sanitizer build's tests as scripts/test.sh does, with "
              "libkeep_gl_drivers.so preloaded";
#endif
  return ::testing::AssertionSuccess();
}

struct Batch {
  std::vector<std::string> lines;
  std::string csv;
};

Batch batchRun() {
  ModelDir dir;
  dir.writeModel(input());
  const auto r = runProgram({binaryDir() + "/qorhost", "--batch", "--quiet", dir.path()}, "",
                            {"DISPLAY"});
  return {linesOf(r.out), dir.read("out.csv")};
}

TEST(WindowRobustness, ClosedDuringContinuousSteppingEndsCleanly) {
  ASSERT_TRUE(leakCheckCanRun());
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  const Batch batch = batchRun();
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "the window manager's close");
    ModelDir dir;
    dir.writeModel(input());
    Window window(dir, {kNoSessionBus});
    XWindows x;
    ASSERT_TRUE(x.ok());
    const std::string title = "qorhost: " + fs::canonical(dir.path()).string();
    unsigned long id = 0;
    ASSERT_TRUE(eventually([&] { return (id = x.find(title)) != 0; }, 30000)) << window.err();
    // Stepping on by itself: ten analyses and more.
    ASSERT_TRUE(eventually([&] { return analysesIn(linesOf(window.out())).size() >= 10; },
                           30000))
        << window.out() << window.err();
    if (bySignal)
      window.signal(SIGTERM);
    else
      ASSERT_TRUE(askWindowToClose(id));
    EXPECT_EQ(window.wait(30000), 0) << window.err();
    EXPECT_EQ(x.find(title), 0u) << "the window is still there";

    const std::vector<std::string> lines = linesOf(window.out());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "made 1");
    EXPECT_EQ(lines.back(), "destroyed 1") << "the model was destroyed as the window closed";
    const std::vector<std::string> shown = analysesIn(lines);
    EXPECT_TRUE(isPrefix(shown, batch.lines)) << "the lines are those of the batch run";
    EXPECT_LT(shown.size(), batch.lines.size()) << "closed in the middle";
    expectRecordsOf(dir, shown, batch.csv);
  }
}

TEST(WindowRobustness, RestartInTheMiddleOfARunMakesTheModelAnew) {
  ASSERT_TRUE(leakCheckCanRun());
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  const Batch batch = batchRun();
  ModelDir dir;
  dir.writeModel(input());
  Window window(dir, {kNoSessionBus, "QOR_RESTART_AFTER=5"});
  // The third model runs on; five of its analyses and the test ends it.
  ASSERT_TRUE(eventually(
      [&] {
        const std::vector<std::string> lines = linesOf(window.out());
        const auto third = std::find(lines.begin(), lines.end(), "made 3");
        return third != lines.end() && lines.end() - third > 5;
      },
      60000))
      << window.out() << window.err();
  window.signal(SIGTERM);
  EXPECT_EQ(window.wait(30000), 0) << window.err();

  // Each model is destroyed, its output file closed, before the next is made, and
  // each starts the input afresh: five steps, the last of which asked for the restart.
  const std::vector<std::string> lines = linesOf(window.out());
  const std::vector<std::string> first(batch.lines.begin(), batch.lines.begin() + 5);
  std::vector<std::string> expected = {"made 1"};
  for (int model = 1; model <= 2; ++model) {
    expected.insert(expected.end(), first.begin(), first.end());
    expected.push_back("destroyed " + std::to_string(model));
    expected.push_back("made " + std::to_string(model + 1));
  }
  ASSERT_GT(lines.size(), expected.size() + 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lines.begin())) << window.out();
  EXPECT_EQ(lines.back(), "destroyed 3");
  const std::vector<std::string> third(lines.begin() + expected.size(), lines.end() - 1);
  EXPECT_TRUE(isPrefix(third, batch.lines));
  expectRecordsOf(dir, third, batch.csv);
}

}  // namespace
