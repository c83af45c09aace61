// A sweep's work in shards: the same bytes whatever the threads, resumed after a kill
// or a deleted shard with only the missing shards computed, merged only when whole,
// groups of shards computed apart (as Slurm's array tasks do), a full disk that loses
// no finished shard (and, at the merge, leaves no cut table), a started OUT that
// refuses a changed grid, model or option, the leftovers of killed runs removed once
// merged, and an input note said once a sweep.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "support/sweep_model.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;

const char* const kGrid = "[Sweep]\nalpha: 1.5:3.5:0.5\nbeta: 0.3 0.6\n";
const char* const kOutputs[] = {"sets.csv", "sets-by-record.csv", "best.csv", "analyses.csv"};

using testing_support::fileText;

ProgramResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  testing_support::ProgramOptions o;
  o.argv = {testing_support::binaryDir() + "/qorstudy"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = env;
  o.timeoutSeconds = 120;
  return testing_support::runProgram(o);
}

// A model directory (the bundled example's parameters on three of its records, 72
// ring points), a grid of 5 shards of 2 sets, and a reference sweep of them.
class SweepShards : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = root_.path() + "/model";
    grid_ = root_.path() + "/grid.txt";
    out_ = root_.path() + "/out";
    // Records 2 to 4, whose ages are in order: nothing is said about them.
    testing_support::writeExampleModel(model_, 72, 2, 3);
    root_.write(grid_, kGrid);
  }

  ProgramResult sweep(const std::string& out, std::vector<std::string> extra = {},
                      const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"sweep", model_, grid_, "-o", out, "--keep-analyses",
                                     "--bootstrap", "50"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args, env);
  }

  // The reference: one uninterrupted sweep on one thread.
  void expectLikeReference(const std::string& out) {
    const std::string reference = root_.path() + "/reference";
    if (!fs::exists(reference)) {
      const ProgramResult r = sweep(reference, {"--jobs", "1"});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    for (const char* f : kOutputs)
      EXPECT_EQ(fileText(out + "/" + f), fileText(reference + "/" + f)) << f;
    for (int s = 1; s <= 5; ++s) {
      const std::string name = "/shards/shard-00000" + std::to_string(s) + ".txt";
      EXPECT_EQ(fileText(out + name), fileText(reference + name)) << name;
    }
  }

  std::vector<std::string> shardFiles(const std::string& out) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out + "/shards"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::ModelDir root_;
  std::string model_, grid_, out_;
};

TEST_F(SweepShards, SameBytesWhateverTheThreads) {
  for (const char* jobs : {"2", "7"}) {
    const std::string out = out_ + jobs;
    const ProgramResult r = sweep(out, {"--jobs", jobs});
    ASSERT_EQ(r.status, 0) << r.err;
    expectLikeReference(out);
  }
}

// A shard's 300 resamples are as many tasks as threads, which the threads take apart:
// the shards and tables are those of one thread all the same.
TEST_F(SweepShards, SameBytesWhateverTheThreadsThatShareAShardsResamples) {
  std::string reference;
  for (const char* jobs : {"1", "2", "7"}) {
    const std::string out = out_ + "-resamples-" + jobs;
    const ProgramResult r =
        run({"sweep", model_, grid_, "-o", out, "--bootstrap", "300", "--jobs", jobs});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string all;
    for (const char* f : {"sets.csv", "records.csv", "best.csv"}) all += fileText(out + "/" + f);
    for (int s = 1; s <= 5; ++s) all += fileText(out + "/shards/shard-00000" + std::to_string(s) + ".txt");
    if (reference.empty()) reference = all;
    EXPECT_EQ(all, reference) << jobs << " threads";
  }
  // Every resample had its best set: none of a task's range was left out.
  const std::vector<std::string> best =
      testing_support::linesOf(fileText(out_ + "-resamples-1/best.csv"));
  ASSERT_EQ(best.size(), 2u);
  EXPECT_NE(best[1].find(",median_share_below,"), std::string::npos) << best[1];
  EXPECT_NE(best[1].find(",300,"), std::string::npos) << "set,objective,value,resamples: " << best[1];
}

// A shard of 20 sets is finished in as many tasks as threads (7, 7 and 6 sets on 3; 3
// or 2 on 7), which the threads take apart: the same bytes as on one thread, and the
// best set the first of the sets.csv rows with the least objective, ties across the
// tasks kept by the lower id.
TEST_F(SweepShards, SameBytesWhateverTheThreadsThatShareAShardsSets) {
  const std::string grid = root_.path() + "/grid-20.txt";
  root_.write(grid, "[Sweep]\nalpha: 1.5 2.5 3.5\nbeta: 0.1:1:0.1\nMaxPrims: 2 10\n");
  std::string reference;
  for (const char* jobs : {"1", "3", "7"}) {
    const std::string out = out_ + "-sets-" + jobs;
    const ProgramResult r = run({"sweep", model_, grid, "-o", out, "--bootstrap", "100",
                                 "--keep-analyses", "--jobs", jobs});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string all;
    for (const char* f : kOutputs) all += fileText(out + "/" + f);
    for (int s = 1; s <= 3; ++s) all += fileText(out + "/shards/shard-00000" + std::to_string(s) + ".txt");
    if (reference.empty()) reference = all;
    EXPECT_EQ(all, reference) << jobs << " threads";
  }
  // The column of the objective in sets.csv, then the first row with its least value.
  const std::vector<std::string> rows = testing_support::linesOf(fileText(out_ + "-sets-1/sets.csv"));
  ASSERT_EQ(rows.size(), 61u);
  const auto field = [](const std::string& row, std::size_t k) {
    std::istringstream in(row);
    std::string f;
    for (std::size_t i = 0; i <= k; ++i) std::getline(in, f, ',');
    return f;
  };
  std::size_t column = 0;
  while (field(rows[0], column) != "median_share_below") ++column;
  std::string first;
  double least = 2;
  int ties = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double v = std::stod(field(rows[i], column));
    if (v == least) ++ties;
    if (v < least) {
      least = v;
      first = field(rows[i], 0);
      ties = 0;
    }
  }
  EXPECT_GT(ties, 0) << "the grid should hold sets that tie with the best";
  const std::vector<std::string> best = testing_support::linesOf(fileText(out_ + "-sets-1/best.csv"));
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(field(best[1], 0), first) << best[1];
}

TEST_F(SweepShards, ResumeComputesOnlyTheMissingShards) {
  ASSERT_EQ(sweep(out_).status, 0);
  struct stat kept;
  ASSERT_EQ(stat((out_ + "/shards/shard-000001.txt").c_str(), &kept), 0);
  fs::remove(out_ + "/shards/shard-000002.txt");
  fs::remove(out_ + "/shards/shard-000004.txt");
  fs::remove(out_ + "/sets.csv");
  const ProgramResult r = sweep(out_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("sweep: 10 sets in 5 shards over 3 records; 3 shards already complete\n"),
            std::string::npos)
      << r.err;
  struct stat after;
  ASSERT_EQ(stat((out_ + "/shards/shard-000001.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, kept.st_ino) << "a complete shard was written again";
  EXPECT_EQ(after.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
  expectLikeReference(out_);
}

// The names in `dir` that begin with a dot, sorted.
// The hidden files but the directory's lock, which a sweep keeps.
std::vector<std::string> hiddenNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.' && e.path().filename() != ".lock")
      names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A process id that no process has: above the kernel's largest.
std::string deadPid() {
  long long most = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> most;
  return std::to_string(most + 1);
}

TEST_F(SweepShards, KilledMidwayThenResumedAndMergedOnlyWhenWhole) {
  const ProgramResult killed = sweep(out_, {"--jobs", "1"}, {"QORSTUDY_SWEEP_KILL_AFTER=2"});
  EXPECT_EQ(killed.status, 128 + 9);
  EXPECT_EQ(shardFiles(out_), (std::vector<std::string>{"shard-000001.txt", "shard-000002.txt"}));
  EXPECT_FALSE(fs::exists(out_ + "/sets.csv"));

  // What runs killed while writing leave (a shard, a merge's table), beside files that
  // are no such leftovers: a temporary of a process still running (this test's), and
  // names that only look like one.
  const std::string dead = deadPid(), alive = std::to_string(getpid());
  const std::string shards = out_ + "/shards";
  for (const std::string& f :
       {shards + "/.shard-000003.txt.tmp-" + dead + "-0", out_ + "/.sets.csv.tmp-" + dead + "-1",
        shards + "/.shard-000004.txt.tmp-" + alive + "-0", shards + "/.keep",
        shards + "/.shard-000004.txt.tmp-12x-0", shards + "/..tmp-" + dead + "-0",
        out_ + "/.sets.csv.tmp-", out_ + "/.sets.csv.tmp-" + dead + "-", out_ + "/notes.tmp-" + dead + "-2"})
    root_.write(f, "partly written\n");
  fs::create_directory(out_ + "/.records.csv.tmp-" + dead + "-3");
  std::vector<std::string> keptInShards = {
      "..tmp-" + dead + "-0", ".keep", ".shard-000004.txt.tmp-" + alive + "-0",
      ".shard-000004.txt.tmp-12x-0"};
  std::vector<std::string> keptInOut = {".records.csv.tmp-" + dead + "-3",
                                              ".sets.csv.tmp-", ".sets.csv.tmp-" + dead + "-"};
  std::vector<std::string> plantedInShards = keptInShards, plantedInOut = keptInOut;
  plantedInShards.push_back(".shard-000003.txt.tmp-" + dead + "-0");
  plantedInOut.push_back(".sets.csv.tmp-" + dead + "-1");
  for (auto* names : {&keptInShards, &keptInOut, &plantedInShards, &plantedInOut})
    std::sort(names->begin(), names->end());

  const ProgramResult merge = run({"sweep-merge", out_});
  EXPECT_EQ(merge.status, 1);
  EXPECT_EQ(merge.err, "qorstudy sweep-merge: 3 of 5 shards are missing: 3-5; compute them with "
                       "the sweep command again (it resumes) or qorstudy sweep-shard " +
                           out_ + " ID\n");
  EXPECT_FALSE(fs::exists(out_ + "/sets.csv"));
  EXPECT_EQ(hiddenNames(shards), plantedInShards) << "removed while shards were missing";
  EXPECT_EQ(hiddenNames(out_), plantedInOut) << "removed while shards were missing";

  const ProgramResult resumed = sweep(out_);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("; 2 shards already complete"), std::string::npos) << resumed.err;
  EXPECT_NE(resumed.err.find("\nremoved 2 temporary files that interrupted runs left in " +
                             out_ + "\nwrote "),
            std::string::npos)
      << resumed.err;
  EXPECT_EQ(hiddenNames(shards), keptInShards);
  EXPECT_EQ(hiddenNames(out_), keptInOut);
  EXPECT_TRUE(fs::exists(out_ + "/notes.tmp-" + dead + "-2"));
  expectLikeReference(out_);
  // A merge again has nothing to remove, and says nothing of it.
  const ProgramResult merged = run({"sweep-merge", out_});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err.find("removed"), std::string::npos) << merged.err;
}

// A note on the input is said once per sweep command, not once per set, shard or
// record task; the shards' and the merge's commands do not say it again.
TEST_F(SweepShards, SaysEachInputNoteOnce) {
  testing_support::writeExampleModel(model_, 72, 1, 2);  // record 1's ages go back once
  const std::string note = model_ + "/input.txt:1: record 1: primordium 11 (age 11.392) is "
                           "younger than the one before it (age 12.156); analysed as it is";
  const auto notes = [](const std::string& err) {
    const std::vector<std::string> lines = testing_support::linesOf(err);
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("younger") != std::string::npos;
    });
  };
  const ProgramResult r = sweep(out_, {"--jobs", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = testing_support::linesOf(r.err);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 1) << r.err;
  EXPECT_EQ(notes(r.err), 1) << r.err;
  fs::remove(out_ + "/shards/shard-000003.txt");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"sweep-shard", out_, "3"}, {"sweep-merge", out_}}) {
    const ProgramResult quiet = run(args);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(notes(quiet.err), 0) << quiet.err;
  }
}

// What each task of the Slurm array runs, without Slurm: groups of shards apart, then
// the merge.
TEST_F(SweepShards, GroupsComputedApartMergeLikeOneRun) {
  ASSERT_EQ(sweep(out_, {"--slurm", "--dry-run"}).status, 0);
  EXPECT_TRUE(shardFiles(out_).empty());
  const ProgramResult second = run({"sweep-shard", out_, "2", "--groups", "2", "--jobs", "2"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "group 2 of 2: shards 3-5, 3 computed, 0 already complete, on 2 threads\n");
  EXPECT_EQ(shardFiles(out_),
            (std::vector<std::string>{"shard-000003.txt", "shard-000004.txt", "shard-000005.txt"}));
  const ProgramResult again = run({"sweep-shard", out_, "2", "--groups", "2", "--jobs", "1"});
  EXPECT_EQ(again.err, "group 2 of 2: shards 3-5, 0 computed, 3 already complete, on 1 thread\n");
  ASSERT_EQ(run({"sweep-shard", out_, "1", "--groups", "2"}).status, 0);
  const ProgramResult merge = run({"sweep-merge", out_});
  ASSERT_EQ(merge.status, 0) << merge.err;
  expectLikeReference(out_);
  const ProgramResult local = sweep(root_.path() + "/reference");  // resumes: all complete
  EXPECT_EQ(merge.out, local.out);
}

// A disk that fills up in the middle: the shard being written is lost, not cut, and
// the finished ones are kept. The file-size limit stands in for the full disk: writes
// past it fail with EFBIG as they fail with ENOSPC on a full disk.
TEST_F(SweepShards, FullDiskLosesNoFinishedShard) {
  // MinPrims 40 first: shard 1 has few analyses, shard 2 many, so a limit between
  // their sizes lets shard 1 be written and fails shard 2.
  root_.write(grid_, "[Sweep]\nMinPrims: 40 2\nbeta: 0.3 0.6\n");
  const std::string reference = root_.path() + "/reference";
  ASSERT_EQ(sweep(reference, {"--jobs", "1"}).status, 0);
  const auto small = fs::file_size(reference + "/shards/shard-000001.txt");
  const auto large = fs::file_size(reference + "/shards/shard-000002.txt");
  ASSERT_LT(small + 2048, large);
  const std::string kib = std::to_string((small + large) / 2 / 1024);
  testing_support::ProgramOptions o;
  o.argv = {"bash", "-c", "trap '' XFSZ; ulimit -f " + kib + "; exec \"$@\"", "bash",
            testing_support::binaryDir() + "/qorstudy", "sweep", model_, grid_, "-o", out_,
            "--keep-analyses", "--bootstrap", "50", "--jobs", "1"};
  const ProgramResult full = testing_support::runProgram(o);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("qorstudy sweep: " + out_ + "/shards/shard-000002.txt: writing failed: "
                          "File too large; the shards finished before are kept: run the same "
                          "command again to go on\n"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(shardFiles(out_), std::vector<std::string>{"shard-000001.txt"});
  EXPECT_EQ(fileText(out_ + "/shards/shard-000001.txt"),
            fileText(reference + "/shards/shard-000001.txt"));
  ASSERT_EQ(sweep(out_).status, 0);
  for (const char* f : kOutputs)
    EXPECT_EQ(fileText(out_ + "/" + f), fileText(reference + "/" + f)) << f;
}

// A full disk while the merge writes its tables (here analyses.csv, the largest): the
// merge says so, no table is renamed into place or left cut, the heatmaps drawn beside
// the tables are whole, and the same merge again makes the tables of the reference.
TEST_F(SweepShards, FullDiskAtTheMergeLeavesNoCutTable) {
  const std::string reference = root_.path() + "/reference";
  ASSERT_EQ(sweep(reference, {"--jobs", "1"}).status, 0);
  ASSERT_EQ(sweep(out_).status, 0);
  const auto heatmap = std::max(fs::file_size(reference + "/heatmap-alpha-beta.png"),
                                fs::file_size(reference + "/heatmap-alpha-beta.pdf"));
  const auto analyses = fs::file_size(reference + "/analyses.csv");
  ASSERT_LT(heatmap + 4096, analyses);
  for (const char* f : {"sets.csv", "sets-by-record.csv", "best.csv", "analyses.csv",
                        "heatmap-alpha-beta.png", "heatmap-alpha-beta.pdf"})
    fs::remove(out_ + "/" + f);
  testing_support::ProgramOptions o;
  o.argv = {"bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string((heatmap + analyses) / 2 / 1024) +
            "; exec \"$@\"", "bash", testing_support::binaryDir() + "/qorstudy", "sweep-merge", out_};
  const ProgramResult full = testing_support::runProgram(o);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find(out_ + "/analyses.csv: writing failed: File too large"), std::string::npos)
      << full.err;
  for (const char* f : kOutputs) EXPECT_FALSE(fs::exists(out_ + "/" + f)) << f;
  for (const auto& e : fs::directory_iterator(out_))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  for (const char* f : {"heatmap-alpha-beta.png", "heatmap-alpha-beta.pdf"})
    EXPECT_EQ(fs::file_size(out_ + "/" + f), fs::file_size(reference + "/" + f)) << f;
  ASSERT_EQ(run({"sweep-merge", out_}).status, 0);
  for (const char* f : kOutputs)
    EXPECT_EQ(fileText(out_ + "/" + f), fileText(reference + "/" + f)) << f;
}

struct ChangeCase {
  const char* name;
  const char* change;  // what is changed before the sweep runs again
  const char* message; // after "qorstudy sweep: ", with OUT and MODEL for the paths
};

const ChangeCase kChanges[] = {
    {"OtherGrid", "grid",
     "OUT was started with another grid (its copy is OUT/grid.txt); use another -o "
     "directory, or remove OUT to start again"},
    {"ChangedView", "view.v",
     "MODEL/view.v has changed since OUT was started; use another -o directory, or remove "
     "OUT to start again"},
    {"ChangedInput", "input",
     "the input file MODEL/input.txt has changed since OUT was started; use another -o "
     "directory, or remove OUT to start again"},
    {"OtherObjective", "--objective",
     "OUT was started with --objective median_share_below; use another -o directory, or "
     "remove OUT to start again"},
    {"OtherBootstrap", "--bootstrap",
     "OUT was started with --bootstrap 50; use another -o directory, or remove OUT to start "
     "again"},
    {"ForeignDirectory", "foreign",
     "OUT exists and is not a sweep's directory (it has no sweep.manifest); give a new or "
     "empty -o directory"},
    {"OutUnderAFile", "under-file", "OUT: cannot be made: Not a directory"},
    {"NoRecords", "no-records", "MODEL/input.txt has no records to analyse"},
};

class SweepRefusal : public SweepShards, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SweepRefusal, SaysWhatChangedBeforeAnyWork) {
  const ChangeCase& c = GetParam();
  const std::string change = c.change;
  std::string out = out_;
  std::vector<std::string> extra;
  if (change == "foreign") {
    fs::create_directories(out_);
    root_.write(out_ + "/notes.txt", "mine\n");
  } else if (change == "no-records") {
    root_.write(model_ + "/input.txt", "\n");
  } else if (change == "under-file") {
    root_.write(root_.path() + "/file", "");
    out = root_.path() + "/file/out";
  } else {
    ASSERT_EQ(sweep(out_, {"--slurm", "--dry-run"}).status, 0);
    if (change == "grid") root_.write(grid_, "[Sweep]\nalpha: 1 2\n");
    if (change == "view.v") root_.write(model_ + "/view.v", fileText(model_ + "/view.v") + "# x\n");
    if (change == "input") root_.write(model_ + "/input.txt", fileText(model_ + "/input.txt") + "\n");
    if (change == "--objective") extra = {"--objective", "median_ratio"};
    if (change == "--bootstrap") extra = {"--bootstrap", "10"};
  }
  std::vector<std::string> args = {"sweep", model_, grid_, "-o", out, "--keep-analyses"};
  if (change != "--bootstrap") args.insert(args.end(), {"--bootstrap", "50"});
  args.insert(args.end(), extra.begin(), extra.end());
  const ProgramResult r = run(args);
  std::string expected = "qorstudy sweep: " + std::string(c.message) + "\n";
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"OUT", out},
                                 {"MODEL", model_}})
    for (std::size_t at; (at = expected.find(from)) != std::string::npos;)
      expected.replace(at, from.size(), to);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, expected);
  if (change == "foreign" || change == "under-file" || change == "no-records")
    EXPECT_FALSE(fs::exists(out + "/shards")) << "work was started";
  else
    EXPECT_TRUE(shardFiles(out_).empty()) << "work was done";
}

INSTANTIATE_TEST_SUITE_P(StartedSweep, SweepRefusal, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

struct ManifestCase {
  const char* name;
  const char* from;     // a line of the manifest as written
  const char* to;       // what it is made
  int line;             // the line named
  const char* message;  // after "OUT/sweep.manifest:LINE: "
};

const ManifestCase kManifests[] = {
    {"BootstrapNotANumber", "bootstrap: 50", "bootstrap: abc", 10,
     "bootstrap is not a whole number from 0 to 100000"},
    {"BootstrapBeyondItsRange", "bootstrap: 50", "bootstrap: 99999999999", 10,
     "bootstrap is not a whole number from 0 to 100000"},
    {"SeedNotANumber", "seed: 1", "seed: x", 11,
     "seed is not a whole number from 0 to 18446744073709551615"},
    {"SeedBeyondItsRange", "seed: 1", "seed: 18446744073709551616", 11,
     "seed is not a whole number from 0 to 18446744073709551615"},
    {"SetsNotANumber", "sets: 10", "sets: ten", 13,
     "sets is not a whole number from 1 to 100000000"},
    {"UnknownNull", "nulls: none", "nulls: position chance", 15, "'chance' is not a null"},
    {"ShufflesBeyondTheirRange", "shuffles: 1000", "shuffles: 1000001", 16,
     "shuffles is not a whole number from 1 to 1000000"},
    {"UnknownObjective", "objective: median_share_below", "objective: mean", 9,
     "'mean' is not an objective"},
    {"KeepAnalysesNeitherYesNorNo", "keep-analyses: yes", "keep-analyses: maybe", 12,
     "keep-analyses is not yes or no"},
    {"OtherFormat", "format: 1", "format: 2", 3, "format 2 is not one this qorstudy reads"},
    {"LineWithoutAValue", "seed: 1", "seed", 11, "a line that is not 'key: value'"},
    {"KeyGivenTwice", "seed: 1", "seed: 1\nseed: 2", 12, "'seed' is given twice"},
};

class DamagedManifest : public SweepShards, public ::testing::WithParamInterface<ManifestCase> {};

// sweep-shard and sweep-merge read only OUT: its manifest is checked field by field.
TEST_P(DamagedManifest, IsRefusedNamingItsLine) {
  const ManifestCase& c = GetParam();
  ASSERT_EQ(sweep(out_, {"--slurm", "--dry-run"}).status, 0);
  const std::string path = out_ + "/sweep.manifest";
  std::string text = fileText(path);
  const std::size_t at = text.find(std::string("\n") + c.from + "\n");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at + 1, std::string(c.from).size(), c.to);
  root_.write(path, text);
  for (const char* command : {"sweep-shard", "sweep-merge"}) {
    std::vector<std::string> args = {command, out_};
    if (std::string(command) == "sweep-shard") args.push_back("1");
    const ProgramResult r = run(args);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "qorstudy " + std::string(command) + ": " + path + ":" +
                         std::to_string(c.line) + ": " + c.message +
                         " (the manifest is damaged: start the sweep in a new or empty -o "
                         "directory)\n");
  }
  EXPECT_TRUE(shardFiles(out_).empty());
}

INSTANTIATE_TEST_SUITE_P(StartedSweep, DamagedManifest, ::testing::ValuesIn(kManifests),
                         [](const auto& info) { return std::string(info.param.name); });

// The Slurm script of --dry-run, whole: the array of one task for the five shards (a
// few milliseconds of work, far below the 5 minutes a task is to run) with its
// throttle, the resources passed through, and the merge after the array, well or not.
TEST_F(SweepShards, DryRunPrintsTheScriptsAndSubmitsNothing) {
  const ProgramResult r =
      sweep(out_, {"--slurm", "--dry-run", "--slurm-throttle", "2", "--partition", "debug",
                   "--time", "00:10:00", "--mem", "1G", "--cpus-per-task", "4"},
            {"PATH=/nonexistent"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string program = testing_support::binaryDir() + "/qorstudy";
  std::string expected =
      "# OUT/sweep.sbatch\n"
      "#!/bin/bash\n"
      "# qorstudy sweep of MODEL: 10 sets in 5 shards, 1 array task.\n"
      "# Each task computes the shards of its group that are not complete yet, so a task\n"
      "# that failed or was pre-empted can be submitted again alone: sbatch --array=ID "
      "this-file\n"
      "#SBATCH --job-name=qorstudy-sweep\n"
      "#SBATCH --array=1-1%2\n"
      "#SBATCH --output=\"OUT/slurm/sweep-%A_%a.out\"\n"
      "#SBATCH --cpus-per-task=4\n"
      "#SBATCH --partition=debug\n"
      "#SBATCH --time=00:10:00\n"
      "#SBATCH --mem=1G\n"
      "exec 'PROGRAM' sweep-shard 'OUT' \"$SLURM_ARRAY_TASK_ID\" --groups 1\n"
      "\n"
      "# OUT/merge.sbatch\n"
      "#!/bin/bash\n"
      "# Merges the shards of OUT once every array task has ended.\n"
      "# If a task failed, the merge fails naming the missing shards and the sbatch\n"
      "# command that submits their tasks again.\n"
      "#SBATCH --job-name=qorstudy-merge\n"
      "#SBATCH --output=\"OUT/slurm/merge-%j.out\"\n"
      "#SBATCH --partition=debug\n"
      "#SBATCH --time=00:10:00\n"
      "#SBATCH --mem=1G\n"
      "exec 'PROGRAM' sweep-merge 'OUT'\n"
      "\n"
      "# would run:\n"
      "#   sbatch --parsable OUT/sweep.sbatch\n"
      "#   sbatch --parsable --dependency=afterany:ARRAY_JOB OUT/merge.sbatch\n";
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"PROGRAM", program},
                                 {"OUT", out_},
                                 {"MODEL", model_}})
    for (std::size_t at = 0; (at = expected.find(from, at)) != std::string::npos; at += to.size())
      expected.replace(at, from.size(), to);
  EXPECT_EQ(r.out, expected);
  EXPECT_TRUE(shardFiles(out_).empty());
}

}  // namespace
