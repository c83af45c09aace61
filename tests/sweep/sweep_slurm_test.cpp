// A sweep on a Slurm cluster of its own (tests/support/slurm_cluster.h): submitted with
// --slurm and waited for, its merged output is a local run's, byte for byte, whether
// the shards are grouped as asked or by their cost; a task of one processor runs one
// thread; a sweep whose tasks failed is merged anyway into a message that names the
// missing shards and the command that submits them again; an array task killed in the
// middle and submitted again computes only its own missing shards.
// Needs root or sudo without a password for the daemons; where the machine has neither,
// the test is skipped with that reason, unless CI or QOR_REQUIRE_SLURM=1 asks for it to
// fail instead (support/skip_or_fail.h).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "support/slurm_cluster.h"
#include "support/skip_or_fail.h"
#include "support/sweep_model.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;

const char* const kOutputs[] = {"sets.csv", "sets-by-record.csv", "best.csv"};

using testing_support::fileText;

ProgramResult run(const std::vector<std::string>& argv, std::vector<std::string> env) {
  testing_support::ProgramOptions o;
  o.argv = argv;
  o.env = std::move(env);
  o.timeoutSeconds = 120;
  return testing_support::runProgram(o);
}

std::vector<std::string> shards(const std::string& out) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out + "/shards"))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SweepOnSlurm, MergedLikeALocalRunAndAKilledTaskRedoesOnlyItsShards) {
  testing_support::SlurmCluster cluster;
  if (cluster.machineCannotGive() && !testing_support::mustNotSkip("QOR_REQUIRE_SLURM"))
    GTEST_SKIP() << cluster.problem();
  ASSERT_EQ(cluster.problem(), "") << "no Slurm cluster for the test";
  const std::vector<std::string> env = cluster.env();

  testing_support::ModelDir root;
  const std::string model = root.path() + "/model", grid = root.path() + "/grid.txt";
  testing_support::writeExampleModel(model, 36, 2, 3);
  root.write(grid, "[Sweep]\nalpha: 1.5:3.5:0.5\nbeta: 0.3 0.6\n");
  const std::string qorstudy = testing_support::binaryDir() + "/qorstudy";
  const std::vector<std::string> sweep = {qorstudy, "sweep", model, grid, "--bootstrap", "30"};
  auto sweepTo = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> argv = sweep;
    argv.insert(argv.end(), {"-o", out});
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv, env);
  };

  const std::string local = root.path() + "/local";
  const ProgramResult reference = sweepTo(local, {"--jobs", "2"});
  ASSERT_EQ(reference.status, 0) << reference.err;

  // The whole sweep through Slurm: the array of 3 tasks, then the merge after it, into
  // an OUT whose name has what the shell and sbatch's option lines read specially.
  const std::string viaSlurm = root.path() + "/slurm run #1 \"$(touch pwned)\" 'x'";
  const ProgramResult submitted =
      sweepTo(viaSlurm, {"--slurm", "--slurm-wait", "--slurm-tasks", "3", "--cpus-per-task", "1"});
  ASSERT_EQ(submitted.status, 0) << submitted.err;
  for (const char* f : kOutputs)
    EXPECT_EQ(fileText(viaSlurm + "/" + f), fileText(local + "/" + f)) << f;
  EXPECT_EQ(shards(viaSlurm).size(), 5u);
  std::size_t logs = 0;
  for (const auto& e : fs::directory_iterator(viaSlurm + "/slurm"))
    logs += e.path().extension() == ".out";
  EXPECT_EQ(logs, 4u) << "the logs of 3 array tasks and the merge, in OUT/slurm";
  EXPECT_FALSE(fs::exists(root.path() + "/pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  // Without --slurm-tasks and --cpus-per-task: the five shards, a few milliseconds each,
  // are one task of 1 processor, which runs 1 thread whatever the node has.
  const std::string grouped = root.path() + "/grouped";
  const ProgramResult byCost = sweepTo(grouped, {"--slurm", "--slurm-wait"});
  ASSERT_EQ(byCost.status, 0) << byCost.err;
  for (const char* f : kOutputs)
    EXPECT_EQ(fileText(grouped + "/" + f), fileText(local + "/" + f)) << f;
  std::vector<std::string> taskLogs;
  for (const auto& e : fs::directory_iterator(grouped + "/slurm"))
    if (e.path().filename().string().rfind("sweep-", 0) == 0) taskLogs.push_back(e.path().string());
  ASSERT_EQ(taskLogs.size(), 1u) << "one array task for the five shards";
  EXPECT_EQ(fileText(taskLogs[0]),
            "group 1 of 1: shards 1-5, 5 computed, 0 already complete, on 1 thread\n");

  // Both tasks die after their first shard: the merge runs all the same, names the
  // missing shards and the command that submits their tasks again, and fails; the
  // waiting sweep says so. Submitted again as told, the tasks finish the sweep.
  const std::string failed = root.path() + "/failed";
  std::vector<std::string> dying = env;
  dying.push_back("QORSTUDY_SWEEP_KILL_AFTER=1");
  std::vector<std::string> failing = sweep;
  failing.insert(failing.end(), {"-o", failed, "--slurm", "--slurm-wait", "--slurm-tasks", "2"});
  const ProgramResult broken = run(failing, dying);
  EXPECT_EQ(broken.status, 1) << broken.err;
  const std::string resubmit = "sbatch --array=1-2 '" + failed + "/sweep.sbatch'";
  EXPECT_NE(broken.err.find(" ended without best.csv: qorstudy sweep-merge: 3 of 5 shards are "
                            "missing: 2, 4-5; an array task failed or has not run: submit the "
                            "tasks of these shards again with " + resubmit +
                            ", then qorstudy sweep-merge " + failed + "; see " + failed +
                            "/slurm/\n"),
            std::string::npos)
      << broken.err;
  ASSERT_EQ(run({"sbatch", "--wait", "--array=1-2", failed + "/sweep.sbatch"}, env).status, 0);
  const ProgramResult finished = run({qorstudy, "sweep-merge", failed}, env);
  ASSERT_EQ(finished.status, 0) << finished.err;
  for (const char* f : kOutputs) EXPECT_EQ(fileText(failed + "/" + f), fileText(local + "/" + f)) << f;

  // Task 2 of 2 (shards 3 to 5) dies after its first shard, as a pre-empted task does.
  const std::string killed = root.path() + "/killed";
  ASSERT_EQ(sweepTo(killed, {"--slurm", "--dry-run", "--slurm-tasks", "2", "--cpus-per-task", "1"})
                .status,
            0);
  const std::string script = killed + "/sweep.sbatch";
  const ProgramResult first = run({"sbatch", "--wait", "--array=2", script}, dying);
  EXPECT_NE(first.status, 0) << "the task was to die";
  ASSERT_EQ(shards(killed), std::vector<std::string>{"shard-000003.txt"});
  struct stat before;
  ASSERT_EQ(stat((killed + "/shards/shard-000003.txt").c_str(), &before), 0);

  const ProgramResult again = run({"sbatch", "--wait", "--parsable", "--array=2", script}, env);
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string job = again.out.substr(0, again.out.find_first_of(";\n"));
  EXPECT_EQ(fileText(killed + "/slurm/sweep-" + job + "_2.out"),
            "group 2 of 2: shards 3-5, 2 computed, 1 already complete, on 1 thread\n");
  EXPECT_EQ(shards(killed), (std::vector<std::string>{"shard-000003.txt", "shard-000004.txt",
                                                      "shard-000005.txt"}));
  struct stat after;
  ASSERT_EQ(stat((killed + "/shards/shard-000003.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the complete shard was computed again";

  ASSERT_EQ(run({"sbatch", "--wait", "--array=1", script}, env).status, 0);
  const ProgramResult merged = run({qorstudy, "sweep-merge", killed}, env);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, reference.out);
  for (const char* f : kOutputs) EXPECT_EQ(fileText(killed + "/" + f), fileText(local + "/" + f)) << f;
  // Merged whole, the sweep keeps no temporary file of the killed task.
  std::vector<std::string> all;
  for (const auto& e : fs::directory_iterator(killed + "/shards"))
    all.push_back(e.path().filename().string());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, shards(killed));
}

// The test above run again by this program, as for a user who is neither root nor has
// a sudo without a password: skipped with the reason on a workstation, failed where
// the environment asks that nothing be skipped.
struct PlainUserCase {
  const char* name;
  std::vector<std::string> env;
  bool skipped;
};

void PrintTo(const PlainUserCase& c, std::ostream* os) { *os << c.name; }

class PlainUser : public ::testing::TestWithParam<PlainUserCase> {};

TEST_P(PlainUser, SkipsOnlyWhereNothingAsksForTheCluster) {
  const PlainUserCase& c = GetParam();
  std::vector<std::string> env = {"QOR_TEST_AS_PLAIN_USER=1", "CI", "QOR_REQUIRE_SLURM"};
  env.insert(env.end(), c.env.begin(), c.env.end());
  const ProgramResult r =
      run({"/proc/self/exe",
           "--gtest_filter=SweepOnSlurm.MergedLikeALocalRunAndAKilledTaskRedoesOnlyItsShards"},
          env);
  EXPECT_NE(r.out.find("the Slurm tests start munged, slurmctld and slurmd as root"),
            std::string::npos)
      << r.out;
  if (c.skipped) {
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  SKIPPED ] 1 test"), std::string::npos) << r.out;
  } else {
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("[  FAILED  ] 1 test"), std::string::npos) << r.out;
  }
}

const PlainUserCase kPlainUsers[] = {
    {"OnAWorkstation", {}, true},
    {"EmptyCiIsNotSet", {"CI="}, true},
    {"WhereCiIsSet", {"CI=true"}, false},
    {"WhereTheClusterIsRequired", {"QOR_REQUIRE_SLURM=1"}, false},
};
INSTANTIATE_TEST_SUITE_P(SweepOnSlurm, PlainUser, ::testing::ValuesIn(kPlainUsers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
