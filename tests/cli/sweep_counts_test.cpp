// Every count the sweep commands take has a stated range, checked before anything is
// allocated or written (status 2, naming the option), and a sweep whose memory would
// be beyond what the process may use is refused up front with the figures (status 1).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/model_dir.h"
#include "support/program.h"
#include "support/sweep_model.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::runQorstudy;

// Runs the qorstudy program on small model directories and judges it by exit status, standard
// error and the files it leaves. Rows of a table feed one parameterised test: the fixture writes a
// model and a grid, the test builds the command line from the row, and a sweep-shard row first has
// a dry-run sweep prepare the OUT it works on. A separate test asks for a grid that passes the
// count check but needs too much memory.
struct CountCase {
  const char* name;
  const char* command;            // sweep (DIR GRID -o OUT) or sweep-shard (OUT)
  std::vector<std::string> args;  // after those
  // Given only to the run under test, not to the sweep that prepares OUT for a sweep-shard row.
  std::vector<std::string> env;
  int status;
  // Compared with the whole of standard error plus a newline, so an extra warning fails the row
  // too; rows with status 0 leave it unchecked.
  const char* message;  // the last line of standard error ("" for status 0)
};

// Several rows sit right at an edge: 18446744073709551615 is 2^64 - 1 and is accepted, one more is
// refused, and 2147483648 is one more than a 32-bit int holds. Each name becomes part of a test
// name, so it must be unique and made of letters, digits or underscores.
const CountCase kCounts[] = {
    {"BootstrapAboveAnInt", "sweep", {"--bootstrap", "2147483648"}, {}, 2,
     "qorstudy sweep: --bootstrap 2147483648: not a whole number from 0 to 100000"},
    {"BootstrapBeyondItsRange", "sweep", {"--bootstrap", "100000000"}, {}, 2,
     "qorstudy sweep: --bootstrap 100000000: not a whole number from 0 to 100000"},
    {"JobsBeyondItsRange", "sweep", {"--jobs", "99999999999"}, {}, 2,
     "qorstudy sweep: --jobs 99999999999: not a whole number from 1 to 4096"},
    {"MaxSetsBeyondItsRange", "sweep", {"--max-sets", "100000001"}, {}, 2,
     "qorstudy sweep: --max-sets 100000001: not a whole number from 1 to 100000000"},
    {"SeedAtTheTopOfItsRange", "sweep",
     {"--seed", "18446744073709551615", "--slurm", "--dry-run"}, {}, 0, ""},
    {"SeedBeyondItsRange", "sweep", {"--seed", "18446744073709551616"}, {}, 2,
     "qorstudy sweep: --seed 18446744073709551616: not a whole number from 0 to "
     "18446744073709551615"},
    {"SlurmTasksBeyondTheirRange", "sweep",
     {"--slurm", "--dry-run", "--slurm-tasks", "99999999999"}, {}, 2,
     "qorstudy sweep: --slurm-tasks 99999999999: not a whole number from 1 to 100000000"},
    {"ThrottleBeyondItsRange", "sweep",
     {"--slurm", "--dry-run", "--slurm-throttle", "99999999999"}, {}, 2,
     "qorstudy sweep: --slurm-throttle 99999999999: not a whole number from 1 to 100000000"},
    {"CpusPerTaskBeyondTheirRange", "sweep",
     {"--slurm", "--dry-run", "--cpus-per-task", "99999999999"}, {}, 2,
     "qorstudy sweep: --cpus-per-task 99999999999: not a whole number from 1 to 4096"},
    {"ShufflesBeyondTheirRange", "sweep", {"--shuffles", "1000001"}, {}, 2,
     "qorstudy sweep: --shuffles 1000001: not a whole number from 1 to 1000000"},
    {"UnknownNull", "sweep", {"--null", "chance"}, {}, 2,
     "qorstudy sweep: --null chance: not a null; the nulls are position, shuffle and golden"},
    {"TaskMinutesBelowTheirRange", "sweep",
     {"--slurm", "--dry-run", "--slurm-task-minutes", "0.001"}, {}, 2,
     "qorstudy sweep: --slurm-task-minutes 0.001: not a number of minutes from 0.01 to 10080"},
    {"TaskMinutesNotANumber", "sweep",
     {"--slurm", "--dry-run", "--slurm-task-minutes", "nan"}, {}, 2,
     "qorstudy sweep: --slurm-task-minutes nan: not a number of minutes from 0.01 to 10080"},
    {"TaskMinutesBeyondAWeek", "sweep",
     {"--slurm", "--dry-run", "--slurm-task-minutes", "10081"}, {}, 2,
     "qorstudy sweep: --slurm-task-minutes 10081: not a number of minutes from 0.01 to 10080"},
    {"TaskMinutesOfAFraction", "sweep",
     {"--slurm", "--dry-run", "--slurm-task-minutes", "0.5"}, {}, 0, ""},
    {"TaskMinutesWithoutSlurm", "sweep", {"--slurm-task-minutes", "5"}, {}, 2,
     "qorstudy sweep: --slurm-task-minutes is an option of --slurm"},
    {"ShardCpusFromSlurmBeyondTheirRange", "sweep-shard", {"1"},
     {"SLURM_CPUS_PER_TASK=99999999999"}, 2,
     "qorstudy sweep-shard: SLURM_CPUS_PER_TASK 99999999999: not a whole number from 1 to 4096"},
    {"ShardGroupBeyondAWord", "sweep-shard", {"99999999999999999999"}, {}, 2,
     "qorstudy sweep-shard: group id 99999999999999999999: not a whole number from 1 to "
     "100000000"},
    {"ShardGroupsBeyondTheirRange", "sweep-shard", {"1", "--groups", "100000001"}, {}, 2,
     "qorstudy sweep-shard: --groups 100000001: not a whole number from 1 to 100000000"},
};

class SweepCount : public ::testing::TestWithParam<CountCase> {
 protected:
  void SetUp() override {
    testing_support::writeExampleModel(root_.path() + "/model", 72, 2, 3);
    root_.write(root_.path() + "/grid.txt", "[Sweep]\nalpha: 1.5 2\n");
  }
  // GoogleTest builds a new fixture for each row, so each row has its own ModelDir object.
  testing_support::ModelDir root_;
};

TEST_P(SweepCount, IsCheckedAgainstItsRange) {
  const CountCase& c = GetParam();
  const std::string r = root_.path(), out = r + "/out";
  std::vector<std::string> args = {c.command};
  // Wrapped in std::string so that the text is compared, not two pointers.
  if (std::string(c.command) == "sweep") {
    args.insert(args.end(), {r + "/model", r + "/grid.txt", "-o", out});
  } else {
    // Run without the row's environment, so a bad SLURM_CPUS_PER_TASK can only fail the
    // sweep-shard run that follows.
    const ProgramResult started = runQorstudy(
        {"sweep", r + "/model", r + "/grid.txt", "-o", out, "--slurm", "--dry-run"});
    // Stops here on failure, since the shard run's message would mean nothing without a prepared
    // OUT.
    ASSERT_EQ(started.status, 0) << started.err;
    args.push_back(out);
  }
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProgramResult run = runQorstudy(args, c.env);
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.status != 0) {
    EXPECT_EQ(run.err, std::string(c.message) + "\n");
    // Looks for one shard's file rather than OUT itself, because sweep-shard rows have already had
    // a sweep run on OUT.
    EXPECT_FALSE(fs::exists(out + "/shards/shard-000001.txt")) << "work was done";
  }
}

INSTANTIATE_TEST_SUITE_P(SweepCommands, SweepCount, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

// 100,000,000 sets in one shard over the example's organs: terabytes of measures. The
// figures are said and OUT is not made.
TEST(SweepMemory, BeyondWhatTheProcessMayUseIsRefusedUpFront) {
  testing_support::ModelDir root;
  const std::string r = root.path();
  testing_support::writeExampleModel(r + "/model", 72, 2, 3);
  // 100000 beta values times 1000 MaxPrims values make 100000000 sets, exactly the --max-sets
  // given below, so the set limit lets the grid through and the memory check has to refuse it.
  root.write(r + "/grid.txt", "[Sweep]\nbeta: 1:100000:1\nMaxPrims: 1:1000:1\n");
  const ProgramResult run = runQorstudy(
      {"sweep", r + "/model", r + "/grid.txt", "-o", r + "/out", "--max-sets", "100000000"});
  EXPECT_EQ(run.status, 1);
  const std::string said = "qorstudy sweep: the sweep would hold ";
  ASSERT_NE(run.err.find(said), std::string::npos) << run.err;
  // Keeps everything from the message to the end of standard error, so the searches below cannot
  // match text printed before it.
  const std::string line = run.err.substr(run.err.find(said));
  // Only the words around the figures are matched, as what a process may use differs between
  // machines.
  EXPECT_NE(line.find(" GB at once, more than the "), std::string::npos) << line;
  EXPECT_NE(line.find("of measures: 100000000 sets per shard x "), std::string::npos) << line;
  EXPECT_NE(line.find("; use fewer --bootstrap resamples, fewer --jobs, or fewer beta and "
                      "MaxPrims values\n"),
            std::string::npos)
      << line;
  // Nothing ran on OUT before this, so its absence as a whole can be checked.
  EXPECT_FALSE(fs::exists(r + "/out"));
}

}  // namespace
