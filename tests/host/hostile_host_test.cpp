// The batch host on hostile model directories: unusable files are named on standard
// error, the analysis lines on standard output go on, and large inputs run in
// bounded memory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/model_dir.h"
#include "support/program.h"

using testing_support::binaryDir;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::recordOf;
using testing_support::runProgram;

namespace {

using Overrides = std::map<std::string, std::string>;

// qorhost in batch mode on `dir` with `args`. A run still going after two minutes is
// killed.
ProgramResult runHost(const ModelDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {binaryDir() + "/qorhost", "--batch", "--quiet"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(dir.path());
  return runProgram({argv, "", {"DISPLAY"}, 120});
}

const std::string kHeader = "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n";
const std::string kInput = "7 0 137.5 1 137.5 2\n8 0 137.5 1\n";

struct PathCase {
  std::string name;
  Overrides overrides;
  std::string err;  // everything on standard error
  bool linesGoOn;   // the analysis lines appear as in a run without the fault
  std::string csv;  // what the file named by the parameters holds; "-": no file
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase kPaths[] = {
    {"InputPathIsADirectory", {{"InFile", "sub"}},
     "MyModel: cannot open input file \"sub\" for reading: Is a directory\n", false, kHeader},
    {"OutputPathInAMissingDirectory", {{"OutFile", "missing/out.csv"}},
     "MyModel: cannot open output file \"missing/out.csv\" for writing: No such file or "
     "directory\n",
     true, "-"},
    {"OutputPathIsADirectory", {{"OutFile", "sub"}},
     "MyModel: cannot open output file \"sub\" for writing: Is a directory\n", true, "-"},
    {"OutputFileIsDevFull", {{"OutFile", "/dev/full"}},
     "MyModel: cannot write to output file \"/dev/full\"; the result records from here on "
     "are lost\n",
     true, ""},
};

class UnusableFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(UnusableFile, IsNamedAndTheLinesGoOn) {
  const PathCase& c = GetParam();
  ModelDir reference;
  reference.writeModel(kInput);
  const ProgramResult plain = runHost(reference, {});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 3) << plain.out;

  ModelDir dir;
  dir.writeModel(kInput, c.overrides);
  std::filesystem::create_directory("sub");
  const ProgramResult r = runHost(dir, {"--idle", "100"});
  EXPECT_EQ(r.status, 3) << "completed, with a problem reported";
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, c.linesGoOn ? plain.out : "");
  const std::string outFile = c.overrides.count("OutFile") ? c.overrides.at("OutFile") : "out.csv";
  if (c.csv != "-" && outFile[0] != '/') {
    EXPECT_EQ(dir.read(outFile), c.csv);
  }
}

INSTANTIATE_TEST_SUITE_P(HostileHost, UnusableFile, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return info.param.name; });

// Run from the wrong place: no view.v, so nothing the model would do could be of use.
TEST(HostileHost, AnEmptyDirectoryIsRefusedNamingIt) {
  ModelDir dir;
  const ProgramResult r = runHost(dir, {"--idle", "10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qorhost: model directory " + std::filesystem::canonical(dir.path()).string() +
                       " has no view.v, so the model has no parameters; give the directory "
                       "that holds it\n");
  EXPECT_EQ(r.out, "");
}

// A view.v that is no file to copy, with a --set: refused at once, never waited on.
struct UncopiedCase {
  const char* name;
  const char* what;  // how the refusal names it
};

const UncopiedCase kUncopied[] = {
    {"NamedPipe", "a named pipe (FIFO)"},
    {"Device", "a character device"},
    {"Directory", "a directory"},
};

class UncopiedView : public ::testing::TestWithParam<UncopiedCase> {};

TEST_P(UncopiedView, IsRefusedAtOnce) {
  const UncopiedCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(kInput);
  std::filesystem::remove("view.v");
  const std::string name = c.name;
  if (name == "NamedPipe") {
    ASSERT_EQ(mkfifo("view.v", 0600), 0);
  }
  if (name == "Device") std::filesystem::create_symlink("/dev/zero", "view.v");
  if (name == "Directory") std::filesystem::create_directory("view.v");
  const ProgramResult r = runProgram({{binaryDir() + "/qorhost", "--batch", "--quiet", "--set",
                                       "alpha=2", dir.path()},
                                      "",
                                      {"DISPLAY"},
                                      20});
  EXPECT_EQ(r.status, 1);
  const std::string view = std::filesystem::canonical(dir.path()).string() + "/view.v";
  EXPECT_EQ(r.err, "qorhost: cannot copy " + view + ": it is " + c.what + ", not a regular file\n");
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(HostileHost, UncopiedView, ::testing::ValuesIn(kUncopied),
                         [](const auto& info) { return std::string(info.param.name); });

std::string formatted(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

#ifdef QOR_SANITIZED
constexpr long kAllocatorFactor = 3;
#else
constexpr long kAllocatorFactor = 1;
#endif

// Large inputs: the first steps give the results of a small input that holds what
// those steps reach, and the peak memory stays near what holding the input takes.
struct LargeCase {
  std::string name;
  std::string input;
  Overrides overrides;
  std::string steps;
  std::string sameAs;  // small input with the same results in those steps
  long boundMb;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

const LargeCase kLarge[] = {
    // 15 MB of text, read and parsed, and a million vertices with their handles.
    {"AMillionPrimordiaInALine", recordOf(1000000) + "\n", {}, "4", recordOf(9) + "\n", 200},
    {"TenMegabytesWithoutANewline", "7 0 137.5 1" + std::string(10 << 20, ' '), {}, "3",
     "7 0 137.5 1", 100},
};

class LargeInput : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeInput, RunsInBoundedMemory) {
  const LargeCase& c = GetParam();
  ModelDir small;
  small.writeModel(c.sameAs, c.overrides);
  const ProgramResult expected = runHost(small, {"--steps", c.steps});
  ModelDir dir;
  dir.writeModel(c.input, c.overrides);
  const ProgramResult r = runHost(dir, {"--steps", c.steps});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(dir.read("out.csv"), small.read("out.csv"));
  EXPECT_LT(r.peakKiB / 1024, c.boundMb * kAllocatorFactor);
}

INSTANTIATE_TEST_SUITE_P(HostileHost, LargeInput, ::testing::ValuesIn(kLarge),
                         [](const auto& info) { return info.param.name; });

// An input that never ends and holds no newline: the line is given up after 1 GiB,
// in memory bounded by the longest line kept (32 MiB), and the run ends.
TEST(HostileHost, EndlessInputWithoutANewlineEnds) {
  ModelDir dir;
  dir.writeModel("", {{"InFile", "/dev/zero"}});
  const ProgramResult r = runHost(dir, {});
  EXPECT_NE(r.status, 128 + SIGKILL) << "still running after two minutes";
  EXPECT_NE(r.err.find("input line 1 goes on past 1 GiB without a newline"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_LT(r.peakKiB / 1024, 150 * kAllocatorFactor);
}

// Ten million ring points: slow, but the extremes are where geometry puts them, and
// memory grows by a few doubles per ring point only.
TEST(HostileHost, TenMillionRingPoints) {
  ModelDir dir;
  dir.writeModel("1 0 180 1\n", {{"RingPoints", "10000000"}});
  const ProgramResult r = runHost(dir, {"--steps", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The acting primordium lies at radius 2 and angle 3.1415, which is ring point
  // 5,000,000 exactly; the farthest ring point from it is point 0, where the analysed
  // primordium lies.
  const double ageFactor = std::pow(2.71828, -1.0);
  const double least = std::pow(2.71828, -std::sqrt(5 - 4 * std::cos(3.1415))) * ageFactor;
  const double greatest = std::pow(2.71828, -1.0) * ageFactor;
  EXPECT_EQ(r.out, "1,0,1," + formatted(least) + "," + formatted(greatest) + "," +
                       formatted(least) + ",1\n");
  // A ring this large is not kept between steps: its memory does not grow with it.
  EXPECT_LT(r.peakKiB / 1024, 100 * kAllocatorFactor);
}

}  // namespace
