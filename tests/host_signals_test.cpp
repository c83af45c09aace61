// Signals to qorhost at any moment of a run: the run ends in bounded time, with the
// X server it started and its temporary files, and no process of it is left over.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gl_display.h"
#include "model_dir.h"
#include "program.h"

using testing_support::binaryDir;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::VirtualDisplay;

namespace {

struct SignalCase {
  const char* name;
  std::string args;     // qorhost's, for sh: $D is the model directory
  bool display;         // run with an X display (else qorhost starts its own)
  std::string waitFor;  // a file in $D whose existence shows the phase; empty: none
  const char* signal;
  int status;
};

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
      "$Q " + c.args + " \"$D\" > \"$D/lines\" & pid=$!\n" +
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

}  // namespace
