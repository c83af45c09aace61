// The qorhost program: options, error paths and batch runs.

#include <gtest/gtest.h>

#include "core/version.h"
#include "support/model_dir.h"
#include "support/program.h"

using testing_support::binaryDir;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;

namespace {

std::string qorhost() { return binaryDir() + "/qorhost"; }

// Takes args by value so that the program's path can go in front of the caller's list. The bare
// DISPLAY entry, with no "=", takes that variable out of the environment, so a run cannot depend
// on the display of whoever starts the tests.
ProgramResult host(std::vector<std::string> args, const std::string& cwd = "") {
  args.insert(args.begin(), qorhost());
  return runProgram({args, cwd, {"DISPLAY"}});
}

// With a start position of 0, rfind can match only at index 0, so a prefix that occurs later in s
// does not count and s is not scanned.
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

TEST(HostProgram, HelpListsTheOptionsAndHowARunEnds) {
  const ProgramResult r = host({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--batch", "--steps", "--idle", "--model", "--snapshot", "--size"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_NE(r.out.find("nothing on standard output for K steps"), std::string::npos);
}

// Both programs say the one version of the build, the qor module's too.
TEST(HostProgram, VersionIsTheBuildsForBothPrograms) {
  // The trailing underscore keeps the result from hiding the function host.
  const ProgramResult host_ = host({"--version"});
  EXPECT_EQ(host_.status, 0);
  EXPECT_EQ(host_.out, std::string("qorhost ") + core::kVersion + "\n");
  // Started directly, because host() would put qorhost's path first.
  const ProgramResult study = testing_support::runProgram(
      {{testing_support::binaryDir() + "/qorstudy", "--version"}});
  EXPECT_EQ(study.status, 0);
  EXPECT_EQ(study.out, std::string("qorstudy ") + core::kVersion + "\n");
  // The comparisons above would also hold if kVersion were empty; a dot in it shows that the build
  // filled it in.
  EXPECT_NE(std::string(core::kVersion).find('.'), std::string::npos) << core::kVersion;
}

// $DIR stands for the test's model directory, $BIN for the directory of the programs.
struct ErrorCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> args;
  // 2 for a command line that cannot be understood, 1 for a well-formed one whose directory or
  // module cannot be used.
  int status;
  std::string message;  // how standard error begins
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// A message that ends in a newline pins the whole first line; NotAModule stops after the colon,
// since the loader's own words follow. MissingValue works because no directory is appended to the
// row's arguments, which leaves --steps last.
const ErrorCase kErrors[] = {
    {"UnknownOption", {"--frobnicate"}, 2, "qorhost: unknown option --frobnicate\n"},
    {"QtsOptionsAreNotTaken", {"-platform", "offscreen"}, 2,
     "qorhost: unknown option -platform\n"},
    {"BadStepCount", {"--batch", "--steps", "ten"}, 2,
     "qorhost: --steps needs a whole number of 0 or more, not \"ten\"\n"},
    {"MissingValue", {"--batch", "--steps"}, 2, "qorhost: option --steps needs a value\n"},
    {"MissingDirectory", {"--batch", "$DIR/nowhere"}, 1,
     "qorhost: model directory $DIR/nowhere does not exist\n"},
    {"MissingModule", {"--batch", "--model", "$DIR/none.qor", "$DIR"}, 1,
     "qorhost: model module $DIR/none.qor does not exist\n"},
    {"NotAModule", {"--batch", "--model", "$DIR/junk.qor", "$DIR"}, 1,
     "qorhost: cannot load model module $DIR/junk.qor: "},
    {"NoCreateModel", {"--batch", "--model", "$BIN/libqorlib_graph.so", "$DIR"}, 1,
     "qorhost: model module $BIN/libqorlib_graph.so has no create_model function\n"},
};

// Replaces every occurrence, searching again from the start each time, so a value must not contain
// its own placeholder. With a directory of /tmp/m, "$DIR/none.qor" becomes "/tmp/m/none.qor".
std::string expand(std::string text, const ModelDir& dir) {
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"$DIR", dir.path()},
                                    {"$BIN", binaryDir()}})
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  return text;
}

class Error : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Error, IsOneClearLineAndANonZeroStatus) {
  const ErrorCase& c = GetParam();
  ModelDir dir;
  // A complete model, so that the row's own mistake is the only thing that can stop the run.
  dir.writeModel("7 0 137.5 1\n");
  // Exists but is no library, which gets NotAModule past the existence check and as far as
  // loading.
  dir.write("junk.qor", "not a shared object");
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a, dir));
  const ProgramResult r = host(args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(startsWith(r.err, expand(c.message, dir))) << r.err;
  EXPECT_EQ(r.out, "") << "standard output is the model's";
  if (c.status == 2) {
    EXPECT_NE(r.err.find("Try 'qorhost --help'"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(HostProgram, Error, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostProgram, BatchRunWritesTheModelsLinesOnlyAndEndsWhenIdle) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2\n\n8 0 137.5 1\n");
  const ProgramResult r = host({"--batch", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  // One line for each prim: two for record 7 and one for record 8; the blank line between them
  // adds none.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  EXPECT_TRUE(startsWith(r.out, "7,0,2,")) << r.out;
  // The last line comes from step 5; a million silent steps follow it.
  EXPECT_TRUE(startsWith(r.err, "qorhost: 5 steps, 3 lines written, then 1000000 idle steps, ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // The header is 43 characters and its newline, 44 in all.
  EXPECT_EQ(dir.read("out.csv").substr(0, 44), "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n");
}

TEST(HostProgram, StepsEndTheRunExactlyAndQuietSaysNothing) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2\n");
  ProgramResult r = host({"--batch", "--steps", "1", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  EXPECT_TRUE(startsWith(r.err, "qorhost: 1 step, 1 line written, ")) << r.err;

  // Also covers the --option=value spelling, and 0 as a valid count that runs no step.
  r = host({"--batch", "--steps=0", "--quiet", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  // Both prims appear although the first run already wrote one: each run reads the input from its
  // beginning, and three silent steps end it only after the last line.
  r = host({"--batch", "--idle", "3", "--quiet", dir.path()});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

TEST(HostProgram, RelativeModuleAndDirectoryAreResolvedFromWhereItStarts) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1\n");
  // The module's path holds only from the parent of the programs' directory, which must be named
  // bin; looked up from the model directory it would not be found.
  const ProgramResult r =
      runProgram({{qorhost(), "--batch", "--quiet", "--model", "bin/model.qor", dir.path()},
                  binaryDir() + "/..",
                  {"DISPLAY"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(startsWith(r.out, "7,0,1,")) << r.out;
}

}  // namespace
