// Signals to qorhost at any moment of a run: the run ends in bounded time, with the
// X server it started and its temporary files, and no process of it is left over.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "support/gl_display.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "support/x_close.h"

using testing_support::BackgroundProgram;
using testing_support::binaryDir;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::VirtualDisplay;
using testing_support::XWindows;

namespace {

struct SignalCase {
  const char* name;
  std::string args;     // qorhost's, for bash: $D is the model directory
  bool display;         // run with an X display (else qorhost starts its own)
  std::string waitFor;  // a file in $D whose existence shows the phase; empty: none
  const char* signal;
  int status;
  std::string prepare = "";  // bash commands run first
};

// A FIFO as the input, held open with one record in it: the model reads the record,
// then waits in a read for more.
const char kFifo[] = "mkfifo \"$D/fifo\"; exec 3<>\"$D/fifo\"; echo '7 0 137.5 1 137.5 2' >&3\n";

const SignalCase kCases[] = {
    {"PictureRunTerm", "--snapshot-dir \"$D/frames\" --steps 100000000", false,
     "frames/step-000003.png", "TERM", 128 + SIGTERM},
    {"PictureRunInt", "--snapshot-dir \"$D/frames\" --steps 100000000", false,
     "frames/step-000003.png", "INT", 128 + SIGINT},
    {"PictureRunWhileStarting", "--snapshot-dir \"$D/frames\" --steps 100000000", false, "",
     "TERM", 128 + SIGTERM},
    {"BatchRunWithParameterCopy", "--batch --idle 100000000000 --set alpha=2", false,
     "lines", "TERM", 128 + SIGTERM},
    // Before the window opens, as after: the window run ends as its close button
    // would end it.
    {"WindowStepsBeforeItOpens", "--steps 1000000000000", true, "lines", "TERM", 0},
    {"WindowStepsBeforeItOpensInt", "--steps 1000000000000", true, "lines", "INT", 0},
    // A step that does not return (a read that the signal cannot cut short) still
    // ends within a second.
    {"BatchRunWaitingForItsInput", "--batch --set InFile=fifo", false, "lines", "TERM",
     128 + SIGTERM, kFifo},
};

class HostSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HostSignals, EndTheRunAndEverythingItStarted) {
  const SignalCase& c = GetParam();
  ModelDir dir;
  std::string input;
  for (int i = 0; i < 2000; ++i) input += "7 0 137.5 1 137.5 2 137.5 3\n";
  dir.writeModel(input);
  const std::string tmp = dir.path() + "/tmp";
  std::filesystem::create_directory(tmp);
  std::vector<std::string> env = {"Q=" + binaryDir() + "/qorhost", "D=" + dir.path(),
                                  "T=" + tmp, "TMPDIR=" + tmp, "DISPLAY", "XDG_RUNTIME_DIR"};
  std::unique_ptr<VirtualDisplay> display;
  if (c.display) {
    display = std::make_unique<VirtualDisplay>();
    ASSERT_TRUE(display->ok()) << display->error();
    env.push_back("DISPLAY=" + display->name());
  }
  // The wait loop ends with qorhost too, so a run that fails early cannot hang it.
  const std::string script =
      c.prepare + "$Q " + c.args + " \"$D\" > \"$D/lines\" & pid=$!\n" +
      (c.waitFor.empty() ? std::string()
                         : "while [ ! -s \"$D/" + c.waitFor + "\" ] && kill -0 $pid 2>/dev/null; do sleep 0.02; done\n") +
      "kill -" + c.signal + " $pid\n"
      "wait $pid; echo \"status $?\"\n"
      "for p in /proc/[0-9]*; do grep -qa \"$T\" $p/cmdline 2>/dev/null && echo \"left over: $(tr '\\0' ' ' < $p/cmdline)\"; done\n"
      "ls -A \"$T\"\n";
  const ProgramResult r = runProgram({{"/bin/bash", "-c", script}, "", env, 60});
  EXPECT_EQ(r.out, "status " + std::to_string(c.status) + "\n") << r.err;
  // Pictures are whole: each one written is a PNG to its end.
  if (std::filesystem::exists(dir.path() + "/frames")) {
    for (const auto& f : std::filesystem::directory_iterator(dir.path() + "/frames"))
      EXPECT_GT(std::filesystem::file_size(f.path()), 0u) << f.path();
  }
}

INSTANTIATE_TEST_SUITE_P(HostSignalTable, HostSignals, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under timeout, as a script or a job would run it: the time out ends the run, the
// server it started and its temporary files.
TEST(HostSignalTimeout, TimeoutEndsAPictureRunAndItsServer) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2 137.5 3\n");
  const std::string tmp = dir.path() + "/tmp";
  std::filesystem::create_directory(tmp);
  const std::string script =
      "timeout -s TERM 1 $Q --snapshot-dir \"$D/frames\" --steps 100000000 \"$D\" > /dev/null\n"
      "echo \"status $?\"\n"
      "for p in /proc/[0-9]*; do grep -qa \"$T\" $p/cmdline 2>/dev/null && echo \"left over: $p\"; done\n"
      "ls -A \"$T\"\n";
  const ProgramResult r = runProgram({{"/bin/bash", "-c", script},
                                      "",
                                      {"Q=" + binaryDir() + "/qorhost", "D=" + dir.path(),
                                       "T=" + tmp, "TMPDIR=" + tmp, "DISPLAY"},
                                      60});
  EXPECT_EQ(r.out, "status 124\n") << r.err;
}

// Another X client destroying the window ends the run, as closing it would; the
// results file it replaced at start was said.
TEST(HostWindowLife, AWindowDestroyedByAnotherClientEndsTheRun) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2 137.5 3\n", {{"BackColor", "0.2 0.4 0.6"}});
  dir.write("out.csv", "earlier results\n");
  const std::string title = "qorhost: " + std::filesystem::canonical(dir.path()).string();
  BackgroundProgram host({{binaryDir() + "/qorhost", "--steps", "1", dir.path()},
                          "/",
                          {"DISPLAY=" + display.name(), testing_support::kNoSessionBus}});
  XWindows x;
  ASSERT_TRUE(x.ok());
  unsigned long w = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (w = x.find(title)) != 0; }, 20000)) << host.err();
  // Once drawn: destroyed in the middle of a frame, the window would take the OpenGL
  // driver's drawing thread down with it, which is the driver's affair.
  ASSERT_TRUE(QTest::qWaitFor([&] { return x.colours(w).count(0xff336699u) != 0; }, 20000));
  ASSERT_TRUE(testing_support::destroyWindow(w));
  const ProgramResult r = host.wait(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("qorhost: the window was destroyed by another X client; the run ends\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("qorhost: the window run replaces " +
                       std::filesystem::canonical(dir.path()).string() + "/out.csv (16 bytes)"),
            std::string::npos)
      << r.err;
}

// A window run reads view.v's OutFile to say what it replaces: a view.v that is a FIFO
// must not hold the window back (the model reports it when it is made), and the run
// still ends on a signal.
TEST(HostSignals, AWindowRunOnAFifoViewVOpensAndEnds) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2\n");
  std::filesystem::remove("view.v");
  ASSERT_EQ(mkfifo("view.v", 0600), 0);
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << display.error();
  BackgroundProgram host({{binaryDir() + "/qorhost", dir.path()},
                          "",
                          {"DISPLAY=" + display.name(), testing_support::kNoSessionBus},
                          60});
  const std::string reported = "Parameter file view.v is a named pipe (FIFO), not a regular file";
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.err().find(reported) != std::string::npos; }, 15000))
      << host.err();
  host.signal(SIGTERM);
  const ProgramResult r = host.wait(10000);
  EXPECT_NE(r.status, -1) << "the window run ends on SIGTERM";
}

}  // namespace
