// The Slurm scripts run nothing but qorstudy: values sbatch would not take (line
// breaks, shell words, malformed times and sizes) are refused before anything is
// written, and paths with what the shell reads specially are quoted. The scripts are
// run as a cluster would (by a stand-in sbatch on PATH) with such paths, and nothing
// else runs. The array's tasks are as many as make each run its target time.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "support/sweep_model.h"
#include "sweep/sweep_slurm.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileText;
using testing_support::linesOf;
using testing_support::ProgramResult;
using testing_support::runQorstudy;

// Runs the script it is given as Slurm would on one machine: each array task in turn
// with its SLURM_ARRAY_TASK_ID, their output in $STANDIN_LOG; says job id 42.
const char* const kStandInSbatch = R"(#!/bin/bash
echo "sbatch $*" >> "$STANDIN_LOG"
script="${@: -1}"
tasks=$(sed -n 's/^#SBATCH --array=1-\([0-9]*\).*/\1/p' "$script")
for i in $(seq 1 "${tasks:-1}"); do
  SLURM_ARRAY_TASK_ID=$i bash "$script" >> "$STANDIN_LOG" 2>&1 || exit 1
done
echo 42
)";

struct HostileCase {
  const char* name;
  const char* option;  // "-o" for OUT's name below the test's directory
  const char* value;
  const char* message;  // after "qorstudy sweep: "; empty: accepted, and the scripts run
};

const HostileCase kHostile[] = {
    {"PartitionWithALineBreak", "--partition", "short\ntouch pwned",
     "--partition \"short\\x0atouch pwned\": not a partition name (letters, digits and . _ -; "
     "several with commas between)"},
    {"PartitionWithAShellWord", "--partition", "short;touch pwned",
     "--partition short;touch pwned: not a partition name (letters, digits and . _ -; "
     "several with commas between)"},
    {"TimeWithALineBreak", "--time", "10\ntouch pwned",
     "--time \"10\\x0atouch pwned\": not a time limit of sbatch (MINUTES, MM:SS, HH:MM:SS, D-HH, "
     "D-HH:MM, D-HH:MM:SS or UNLIMITED)"},
    {"TimeOfFourParts", "--time", "1:2:3:4",
     "--time 1:2:3:4: not a time limit of sbatch (MINUTES, MM:SS, HH:MM:SS, D-HH, D-HH:MM, "
     "D-HH:MM:SS or UNLIMITED)"},
    {"MemoryWithASpace", "--mem", "1G --wrap=x",
     "--mem 1G --wrap=x: not a memory size of sbatch (a whole number with an optional K, M, "
     "G or T)"},
    {"OutWithALineBreak", "-o", "out\ntouch pwned",
     "-o \"ROOT/out\\x0atouch pwned\": sbatch cannot write its logs there (a line break or another "
     "control character, a backslash or a percent sign in the path); give another -o "
     "directory"},
    {"OutWithAPercentSign", "-o", "out%A",
     "-o ROOT/out%A: sbatch cannot write its logs there (a line break or another control "
     "character, a backslash or a percent sign in the path); give another -o directory"},
    {"PartitionList", "--partition", "short,long.q", ""},
    {"DaysHoursMinutes", "--time", "1-02:30", ""},
    {"MemoryInGigabytes", "--mem", "4G", ""},
    {"OutWithSpacesAndQuotes", "-o", "my out 'a' \"b\"", ""},
    {"OutWithShellExpansions", "-o", "out $(touch pwned) `touch pwned` ;touch pwned", ""},
    {"OutWithAHash", "-o", "out #1", ""},
};

class SlurmScript : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SlurmScript, RunsNothingElse) {
  const HostileCase& c = GetParam();
  testing_support::ModelDir root;
  const std::string r = root.path();
  testing_support::writeExampleModel(r + "/model", 36, 2, 2);
  root.write(r + "/grid.txt", "[Sweep]\nalpha: 1.5 2\n");
  fs::create_directories(r + "/bin");
  root.write(r + "/bin/sbatch", kStandInSbatch);
  fs::permissions(r + "/bin/sbatch", fs::perms::owner_all);
  const bool isOut = std::string(c.option) == "-o";
  const std::string out = r + "/" + (isOut ? c.value : "out");
  std::vector<std::string> args = {"sweep", r + "/model", r + "/grid.txt", "-o", out,
                                   "--slurm", "--bootstrap", "5"};
  if (!isOut) args.insert(args.end(), {c.option, c.value});
  const std::string log = r + "/sbatch.log";
  const ProgramResult run = runQorstudy(
      args, {"PATH=" + r + "/bin:/usr/bin:/bin", "STANDIN_LOG=" + log});

  std::string message = c.message;
  if (message.find("ROOT") != std::string::npos) message.replace(message.find("ROOT"), 4, r);
  if (!message.empty()) {
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "qorstudy sweep: " + message + "\n");
    EXPECT_FALSE(fs::exists(out)) << "written before the refusal";
  } else {
    ASSERT_EQ(run.status, 0) << run.err << fileText(log);
    const std::vector<std::string> calls = linesOf(fileText(log));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& l) { return l.rfind("sbatch ", 0) == 0; }),
              2)
        << fileText(log);
    EXPECT_TRUE(fs::exists(out + "/best.csv")) << "the merge job did not run: " << fileText(log);
    // Every line of the scripts is the interpreter, a comment, an option or the exec,
    // and the logs' path is one word of sbatch's: in double quotes, '"' and '#' escaped.
    const std::string logs[] = {out + "/slurm/sweep-%A_%a.out", out + "/slurm/merge-%j.out"};
    int script = 0;
    for (const char* name : {"/sweep.sbatch", "/merge.sbatch"}) {
      for (const std::string& line : linesOf(fileText(out + name))) {
        EXPECT_TRUE(line == "#!/bin/bash" || line.rfind("# ", 0) == 0 ||
                    line.rfind("#SBATCH --", 0) == 0 || line.rfind("exec '", 0) == 0)
            << name << ": " << line;
        const std::string option = "#SBATCH --output=";
        if (line.rfind(option, 0) != 0) continue;
        std::string word = line.substr(option.size()), read;
        ASSERT_TRUE(word.size() >= 2 && word.front() == '"' && word.back() == '"') << line;
        word = word.substr(1, word.size() - 2);
        for (std::size_t i = 0; i < word.size(); ++i) {
          if (word[i] == '\\' && i + 1 < word.size()) ++i;
          else EXPECT_TRUE(word[i] != '"' && word[i] != '#') << "unescaped in " << line;
          read += word[i];
        }
        EXPECT_EQ(read, logs[script]);
      }
      ++script;
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(r))
    EXPECT_NE(e.path().filename().string(), "pwned") << e.path() << ": something else ran";
}

INSTANTIATE_TEST_SUITE_P(SweepOnSlurm, SlurmScript, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// The array tasks of a sweep: as given, or as many as make each run about its minutes
// on its processors, at least 1, at most one per shard and 1000.
struct GroupCase {
  const char* name;
  std::size_t shards;
  std::size_t given;       // --slurm-tasks; 0: not given
  double secondsPerShard;  // measured; 0: not measured
  int cpus;                // --cpus-per-task; 0: not given
  double minutes;
  std::size_t groups;
};

const GroupCase kGroups[] = {
    {"TinyShardsMakeOneTask", 7, 0, 0.05, 0, 5, 1},
    {"TenMinutesOfWorkInTwoTasks", 120, 0, 5, 0, 5, 2},
    {"JustOverATaskIsTwo", 61, 0, 5, 0, 5, 2},
    {"ProcessorsShortenTheTasks", 120, 0, 5, 4, 5, 1},
    {"LongShardsOnePerTask", 10, 0, 3600, 0, 5, 10},
    {"AtMostAThousandTasks", 5000, 0, 3600, 0, 5, 1000},
    {"ShortTargetMoreTasks", 120, 0, 5, 0, 0.5, 20},
    {"GivenCountWins", 120, 7, 5, 0, 5, 7},
    {"GivenCountAtMostTheShards", 3, 9, 5, 0, 5, 3},
    {"UnmeasuredOnePerShard", 40, 0, 0, 0, 5, 40},
};

class ArrayTasks : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ArrayTasks, RunTheirTargetTime) {
  const GroupCase& c = GetParam();
  sweep::SlurmOptions o;
  o.groups = c.given;
  o.secondsPerShard = c.secondsPerShard;
  o.cpusPerTask = c.cpus;
  o.taskMinutes = c.minutes;
  EXPECT_EQ(sweep::groupCount(c.shards, o), c.groups);
}

INSTANTIATE_TEST_SUITE_P(SweepOnSlurm, ArrayTasks, ::testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
