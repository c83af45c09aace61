// qorhost's exit status and summary, a row per kind of problem: 0 a clean run, 3 a
// completed run that reported problems on standard error, 1 nothing could run, 2 a
// bad command line.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/err.h"
#include "support/model_dir.h"
#include "support/program.h"

using testing_support::binaryDir;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;

namespace {

const std::string kInput = "7 0 137.5 1 137.5 2 137.5 3\n8 0 137.5 1 137.5 2\n";

struct StatusCase {
  const char* name;
  std::map<std::string, std::string> parameters;  // view.v overrides
  std::string command;  // sh: $Q is qorhost, $D the model directory
  int status;
  std::string err;      // a line standard error holds
  bool linesOut;        // the model's lines reach standard output
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

const StatusCase kCases[] = {
    {"Clean", {}, "exec $Q --batch --steps 20 \"$D\"", 0, "qorhost: 20 steps, 5 lines written, ", true},
    {"CleanUntilIdle", {}, "exec $Q --batch --idle 50 \"$D\"", 0,
     "qorhost: 6 steps, 5 lines written, then 50 idle steps, ", true},
    {"BadCommandLine", {}, "exec $Q --batch=no \"$D\"", 2, "qorhost: option --batch takes no value", false},
    {"MissingDirectory", {}, "exec $Q --batch \"$D/nowhere\"", 1, "/nowhere does not exist", false},
    {"FileAsDirectory", {}, "exec $Q --batch \"$D/view.v\"", 1, "/view.v is a file, not a directory", false},
    {"PathThroughAFile", {}, "exec $Q --batch \"$D/view.v/sub\"", 1, "/view.v/sub: Not a directory", false},
    {"PathTooLong", {}, "exec $Q --batch \"$D/$(printf 'a%.0s' $(seq 5000))\"", 1,
     ": the path is longer than the system allows", false},
    {"NoParameterFile", {}, "rm \"$D/view.v\"; exec $Q --batch \"$D\"", 1, " has no view.v, so the model has no parameters", false},
    {"NoParameterFileForAPicture", {}, "rm \"$D/view.v\"; exec $Q --snapshot \"$D/p.png\" \"$D\"", 1,
     " has no view.v, so the model has no parameters", false},
    {"MissingInput", {{"InFile", "none.txt"}}, "exec $Q --batch \"$D\"", 3, ", 1 problem reported", false},
    {"UnreadableParameter", {{"alpha", "two"}}, "exec $Q --batch \"$D\"", 3, ", 1 problem reported", true},
    {"StrictStopsBeforeTheFirstStep", {{"alpha", "two"}}, "exec $Q --batch --strict \"$D\"", 1,
     "qorhost: --strict: making the model reported problems; no step taken", false},
    {"StrictCleanRuns", {}, "exec $Q --batch --strict --steps 20 \"$D\"", 0, "qorhost: 20 steps", true},
    {"StandardOutputFull", {}, "exec $Q --batch \"$D\" > /dev/full", 3,
     "qorhost: cannot write to standard output: No space left on device; the model's lines "
     "from line 1 on are lost\n", false},
    {"StandardOutputClosed", {}, "exec $Q --batch \"$D\" >&-", 3,
     "qorhost: cannot write to standard output: Bad file descriptor; the model's lines from "
     "line 1 on are lost\n", false},
    {"SetUnknownKey", {}, "exec $Q --batch --set Alpha=2 \"$D\"", 2, "qorhost: --set Alpha: ", false},
    {"SetUnreadableValue", {}, "exec $Q --batch --set alpha=two \"$D\"", 3, ", 1 problem reported", true},
    {"SetNamedInSummary", {}, "exec $Q --batch --steps 20 --set alpha=2 --set MaxPrims=3 \"$D\"", 0,
     " s (with alpha=2, MaxPrims=3)\n", true},
};

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, TellsHowTheRunWent) {
  const StatusCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(kInput, c.parameters);
  const ProgramResult r = runProgram({{"/bin/sh", "-c", c.command}, "",
                                     {"Q=" + binaryDir() + "/qorhost", "D=" + dir.path(), "DISPLAY"}});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_EQ(!r.out.empty(), c.linesOut) << r.out;
  // A problem of a run is said once, however many lines were lost.
  EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
}

INSTANTIATE_TEST_SUITE_P(HostExit, ExitStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pipe whose reader has gone, with SIGPIPE ignored as some shells and services do:
// the failure is said once, and the lines still count, so the run reads all its input.
TEST(HostExit, ClosedPipeWithSigpipeIgnoredIsAFailure) {
  ModelDir dir;
  std::string input;
  for (int i = 0; i < 400; ++i) input += kInput;
  dir.writeModel(input);
  const ProgramResult r = runProgram({
      {"/bin/bash", "-c", "trap '' PIPE; $Q --batch --idle 5 \"$D\" | exit 0; exit ${PIPESTATUS[0]}"},
      "", {"Q=" + binaryDir() + "/qorhost", "D=" + dir.path(), "DISPLAY"}});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("qorhost: cannot write to standard output: Broken pipe"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", 2000 lines written, "), std::string::npos) << r.err;
  const std::string csv = dir.read("out.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2001) << "every record written";
}

// A closed pipe with SIGPIPE as it is by default ends the run as it ends other tools.
TEST(HostExit, ClosedPipeEndsTheRunBySigpipe) {
  ModelDir dir;
  std::string input;
  for (int i = 0; i < 400; ++i) input += kInput;
  dir.writeModel(input);
  const ProgramResult r = runProgram({
      {"/bin/bash", "-c", "$Q --batch \"$D\" | head -n 3; exit ${PIPESTATUS[0]}"}, "",
      {"Q=" + binaryDir() + "/qorhost", "D=" + dir.path(), "DISPLAY"}});
  EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
}

// The bytes of a name that is not UTF-8 reach the system calls unchanged.
TEST(HostExit, ADirectoryNameThatIsNotUtf8Runs) {
  ModelDir dir;
  const std::string odd = dir.path() + "/model-\xff\xfe";
  std::filesystem::create_directory(odd);
  ModelDir inner;
  inner.writeModel(kInput);
  for (const char* f : {"view.v", "pal.map", "input.txt"})
    std::filesystem::copy_file(inner.path() + "/" + f, odd + "/" + f);
  const ProgramResult r = runProgram({{binaryDir() + "/qorhost", "--batch", "--steps", "20", odd},
                                     "", {"DISPLAY"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5) << r.out;
  EXPECT_TRUE(std::filesystem::exists(odd + "/out.csv"));
}

}  // namespace

namespace {

// On a terminal that is both standard output and standard error, the progress line
// is cleared before the model's lines pass, so none is glued onto it.
TEST(HostTerminal, ProgressIsClearedBeforeTheModelsLines) {
  ModelDir dir;
  std::string input;
  // Enough silent records for the progress line to be drawn before the first result.
  for (int i = 0; i < 600000; ++i) input += "9 3\n";
  dir.writeModel(input + kInput);
  const ProgramResult r = runProgram(
      {{"script", "-qfec", binaryDir() + "/qorhost --batch --idle 100000 " + dir.path(), "/dev/null"},
       "",
       {"DISPLAY"}});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("7,0,3,"), std::string::npos) << r.out;
  ASSERT_NE(r.out.find("steps/s"), std::string::npos) << "no progress line was drawn";
  for (size_t at = r.out.find("steps/s"); at != std::string::npos; at = r.out.find("steps/s", at + 1))
    EXPECT_EQ(r.out.compare(at + 7, 4, "\r\033[K"), 0) << r.out.substr(at, 40);
}

// The count behind the exit status goes on after a test captured util::err for a while.
TEST(HostExit, ProblemLinesAreCountedAfterACapture) {
  const long long before = util::errLines();
  {
    testing_support::ErrCapture capture;
    util::err << "captured, not on standard error\n" << Qt::flush;
  }
  util::err << "exit_status_test: one problem line on standard error\n" << Qt::flush;
  EXPECT_EQ(util::errLines(), before + 1);
}

}  // namespace
