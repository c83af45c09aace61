// The batch host on hostile model directories: unusable files are named on standard
// error, the analysis lines on standard output go on, and large inputs run in
// bounded memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "model_dir.h"

using testing_support::binaryDir;
using testing_support::ModelDir;

namespace {

using Overrides = std::map<std::string, std::string>;

struct HostRun {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  long maxRssMb = 0;  // the program's peak resident memory
};

// Runs qorhost in batch mode on `dir` with `args`, taking the program's peak memory
// from the kernel's account of it when it ends. A run still going after two minutes
// is ended by an alarm, which shows as 128 + SIGALRM.
HostRun runHost(const ModelDir& dir, const std::vector<std::string>& args) {
  const std::string outPath = dir.path() + "/.stdout", errPath = dir.path() + "/.stderr";
  std::vector<std::string> argv = {binaryDir() + "/qorhost", "--batch", "--quiet"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(dir.path());
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("DISPLAY");
    alarm(120);
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  HostRun r;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  r.maxRssMb = usage.ru_maxrss / 1024;
  r.out = dir.read(".stdout");
  r.err = dir.read(".stderr");
  return r;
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

TEST(HostileHost, UnusableFilesAreNamedAndTheLinesGoOn) {
  ModelDir reference;
  reference.writeModel(kInput);
  const HostRun plain = runHost(reference, {});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 3) << plain.out;

  const PathCase cases[] = {
      {"an input path that is a directory", {{"InFile", "sub"}},
       "MyModel: cannot open input file \"sub\" for reading: Is a directory\n", false, kHeader},
      {"an output path in a missing directory", {{"OutFile", "missing/out.csv"}},
       "MyModel: cannot open output file \"missing/out.csv\" for writing: No such file or "
       "directory\n",
       true, "-"},
      {"an output path that is a directory", {{"OutFile", "sub"}},
       "MyModel: cannot open output file \"sub\" for writing: Is a directory\n", true, "-"},
      {"/dev/full as the output file", {{"OutFile", "/dev/full"}},
       "MyModel: cannot write to output file \"/dev/full\"; the result records from here on "
       "are lost\n",
       true, ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDir dir;
    dir.writeModel(kInput, c.overrides);
    std::filesystem::create_directory("sub");
    const HostRun r = runHost(dir, {"--idle", "100"});
    EXPECT_EQ(r.status, 3) << "completed, with a problem reported";
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.linesGoOn ? plain.out : "");
    const std::string outFile = c.overrides.count("OutFile") ? c.overrides.at("OutFile") : "out.csv";
    if (c.csv != "-" && outFile[0] != '/') {
      EXPECT_EQ(dir.read(outFile), c.csv);
    }
  }
}

// Run from the wrong place: no view.v, so nothing the model would do could be of use.
TEST(HostileHost, AnEmptyDirectoryIsRefusedNamingIt) {
  ModelDir dir;
  const HostRun r = runHost(dir, {"--idle", "10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qorhost: model directory " + std::filesystem::canonical(dir.path()).string() +
                       " has no view.v, so the model has no parameters; give the directory "
                       "that holds it\n");
  EXPECT_EQ(r.out, "");
}

std::string recordOf(int primordia) {
  std::string line = "7 0";
  for (int i = 1; i < primordia; ++i) line += " 137.5 " + std::to_string(i);
  return line;
}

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

TEST(HostileHost, LargeInputsRunInBoundedMemory) {
  const LargeCase cases[] = {
      // 15 MB of text, read and parsed, and a million vertices with their handles.
      {"a line of a million primordia", recordOf(1000000) + "\n", {}, "4", recordOf(9) + "\n",
       200},
      {"10 MB without a newline", "7 0 137.5 1" + std::string(10 << 20, ' '), {}, "3",
       "7 0 137.5 1", 100},
  };
  for (const LargeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDir small;
    small.writeModel(c.sameAs, c.overrides);
    const HostRun expected = runHost(small, {"--steps", c.steps});
    ModelDir dir;
    dir.writeModel(c.input, c.overrides);
    const HostRun r = runHost(dir, {"--steps", c.steps});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(dir.read("out.csv"), small.read("out.csv"));
    EXPECT_LT(r.maxRssMb, c.boundMb * kAllocatorFactor);
  }
}

// Ten million ring points: slow, but the extremes are where geometry puts them, and
// memory grows by a few doubles per ring point only.
TEST(HostileHost, TenMillionRingPoints) {
  ModelDir dir;
  dir.writeModel("1 0 180 1\n", {{"RingPoints", "10000000"}});
  const HostRun r = runHost(dir, {"--steps", "2"});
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
  EXPECT_LT(r.maxRssMb, 100 * kAllocatorFactor);
}

}  // namespace
