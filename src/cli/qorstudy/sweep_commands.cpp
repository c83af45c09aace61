// qorstudy sweep, sweep-shard, sweep-merge: parameter grids over a model directory, on
// the local processors or as a Slurm job array.

#include "cli/qorstudy/sweep_commands.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <new>
#include <filesystem>
#include <iostream>
#include <functional>
#include <memory>
#include <optional>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/study_command.h"
#include "study/messages.h"
#include "study/output_check.h"
#include "study/progress_bar.h"
#include "sweep/sweep_files.h"
#include "sweep/sweep_heatmap.h"
#include "sweep/sweep_merge.h"
#include "sweep/sweep_shard.h"
#include "sweep/sweep_slurm.h"
#include "study/provenance.h"
#include "study/task_pool.h"

namespace sweep {

namespace {

// The example grid below has 4 values of alpha and 10 of beta (0.1 to 1.0, both ends included), so
// it stands for 4 x 10 = 40 parameter sets.
const char* const kSweepDescription = R"(Analyses the model directory DIR (its view.v, its input) for every parameter set of the
grid file GRID, and writes to OUT:
  sets.csv      one row per set: set, the swept values, the pooled row of measure
                --summary (with the columns of the nulls run, --null)
  sets-by-record.csv  one row per set and record: set, then the base columns of
                measure --summary (not a model directory's records.csv)
  best.csv      the best set by the objective, with bootstrap 95 % intervals of each
                swept value over plants (also printed on standard output), the sets
                that tie with it or lie within one ring step, the sets left out
  heatmap-KEY1-KEY2.png/.pdf  the objective over each pair of swept keys
  analyses.csv  with --keep-analyses: set, then the columns of qorstudy measure

GRID, in the parameter file's syntax:
  [Sweep]
  alpha: 1 1.5 2 3          a list
  beta: 0.1:1.0:0.1         an inclusive range start:stop:step
Keys: alpha, beta, Distance, MinPrims, MaxPrims, RingPoints; the rest comes from view.v.

The work is cut into shards (OUT/shards/), each written whole when done: the same
command again after an interruption computes only the missing ones. A GRID, view.v,
input or option changed since OUT was started is refused.)";

const char* const kSweepFooter = R"(Before computing, the memory the sweep would hold at once (the bootstrap's record
weights, the measures of the shards in work) is compared with this machine's memory
(or the process's limit); a sweep that needs more is refused with the figures.)";

const char* const kShardDescription = R"(Computes the shards of group ID (1 .. G) of the sweep started in OUT, skipping the
shards already complete. The shards are cut into G groups of consecutive shards
(default G: the number of shards, one shard per group). This is what each task of
OUT/sweep.sbatch runs, with ID from $SLURM_ARRAY_TASK_ID; --jobs (1 to 4096) defaults
to $SLURM_CPUS_PER_TASK (the same range), or every processor. ID and G: 1 to 100000000.)";

const char* const kMergeDescription = R"(Merges the shards of the sweep started in OUT into sets.csv, sets-by-record.csv,
best.csv (and analyses.csv), prints the best set with its intervals, and draws the
heatmaps.
Refused, naming them, while shards are missing.)";

// What a body threw that is not the study's own (memory, the file system): said,
// status 1, never an abort.
int guarded(const char* command, const std::function<int()>& body);

// The notes on the input were said when the sweep started; its shards and its
// merge do not say it again.
study::Notes noNotes() {
  // A function that does nothing, not an empty one, so it can be called without a test first.
  return [](const std::string&) {};
}

// The link /proc/self/exe gives the full path of the running program, so the job scripts need not
// depend on PATH. If it cannot be read, the bare name is used and PATH has to find it.
std::string selfPath() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("qorstudy") : p.string();
}

// The test hook of computeShards: die after that many shards, as a killed job does.
std::size_t stopAfterFromEnvironment() {
  // An unset variable and text that does not start with a number both give 0.
  const char* v = std::getenv("QORSTUDY_SWEEP_KILL_AFTER");
  return v ? std::strtoull(v, nullptr, 10) : 0;
}

// Computes `shards` with a progress bar, saying what is kept when it fails.
ShardRun compute(const SweepJob& job, const std::vector<std::size_t>& shards, int jobs,
                 const std::string& label) {
  // Progress is counted in records within shards, not whole shards, so that the bar moves during a
  // long shard: 8 shards over 5 records make 40 tasks.
  const std::size_t tasks = shards.size() * job.data.records.size();
  study::ProgressBar bar(label, "record tasks", tasks);
  try {
    // Only StudyError gets the advice to run again, and it is thrown on as the same type so that
    // callers treat it as before. Other exceptions, such as lack of memory, pass through to
    // `guarded`.
    return computeShards(job, shards, jobs, [&](std::size_t done) { bar.update(done); },
                         stopAfterFromEnvironment());
  } catch (const study::StudyError& e) {
    throw study::StudyError(std::string(e.what()) +
                            "; the shards finished before are kept: run the same command "
                            "again to go on");
  }
}

// A whole number from `least` to `most`, from the text `text` that `what` names.
std::uint64_t wholeNumber(const std::string& what, const std::string& text, std::uint64_t least,
                          std::uint64_t most) {
  // from_chars takes no leading space, plus or minus sign for an unsigned type, and reports a
  // number above 2^64 - 1 as an error instead of wrapping it.
  std::uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end pointer must reach the end of the text, or "12x" would be read as 12. The message
  // quotes at most 40 characters of the value.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || v < least ||
      v > most)
    throw study::CommandLineError(what + " " + text.substr(0, 40) + ": not a whole number from " +
                            std::to_string(least) + " to " + std::to_string(most));
  return v;
}

// --slurm-task-minutes: a number of minutes from 0.01 to a week.
double minutes(const std::string& text) {
  // strtod reports overflow only through errno and never clears it, so errno is set to 0 first.
  char* end = nullptr;
  errno = 0;
  const double m = std::strtod(text.c_str(), &end);
  // The bounds are written as negated comparisons because strtod accepts "nan": every comparison
  // with NaN is false, so `m < 0.01` would let it through while `!(m >= 0.01)` refuses it.
  if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !(m >= 0.01) ||
      !(m <= 10080))
    throw study::CommandLineError("--slurm-task-minutes " + text.substr(0, 40) +
                                  ": not a number of minutes from 0.01 to 10080");
  return m;
}

// Option `name`'s value, `otherwise` when it is not given. (The sweep's counts reach
// 2^64 - 1 and say their range in words of their own, so they are declared as text and
// read here.)
std::uint64_t count(const study::CommandLine& cl, const std::string& name, std::uint64_t otherwise,
                    std::uint64_t least, std::uint64_t most) {
  // `otherwise` is not held to the range. Callers use this to pass 0 with a least value of 1, and
  // 0 then means that the option was not given.
  return cl.has(name) ? wholeNumber(name, cl.value(name), least, most) : otherwise;
}

// Runs before any directory is touched, so a bad option leaves nothing behind.
SweepOptions sweepOptions(const study::CommandLine& cl) {
  SweepOptions o;
  if (cl.has("--objective")) {
    // parseObjective reports an unknown name as a StudyError. Here the name came from the command
    // line, so it is turned into a CommandLineError.
    try {
      o.objective = parseObjective(cl.value("--objective"));
    } catch (const study::StudyError& e) {
      throw study::CommandLineError(e.what());
    }
  }
  o.bootstrap = static_cast<int>(count(cl, "--bootstrap", 1000, 0, kMostBootstrap));
  o.seed = count(cl, "--seed", 1, 0, std::numeric_limits<std::uint64_t>::max());
  o.keepAnalyses = cl.has("--keep-analyses");
  o.maxSets = count(cl, "--max-sets", 1000000, 1, kMostSets);
  study::addNullKinds(cl, o.nulls);
  // Giving --shuffles turns the shuffle null on by itself, as in study::nullOptions. Without it,
  // --null shuffle keeps the default count of NullOptions.
  if (cl.has("--shuffles")) {
    o.nulls.shuffle = true;
    o.nulls.shuffles = static_cast<int>(
        count(cl, "--shuffles", 1000, 1, study::NullOptions::kMostShuffles));
  }
  // One --seed serves both the bootstrap and the shuffles.
  o.nulls.seed = o.seed;
  return o;
}

// StudyError is passed on untouched, for it already carries a message meant for the user. Anything
// else derived from std::exception ends here as a line on standard error and status 1. bad_alloc
// gets words of its own because its what() text says little to a user.
int guarded(const char* command, const std::function<int()>& body) {
  try {
    return body();
  } catch (const study::StudyError&) {
    throw;
  } catch (const std::exception& e) {
    std::cerr << "qorstudy " << command << ": "
              << (dynamic_cast<const std::bad_alloc*>(&e) ? std::string("out of memory")
                                                          : std::string(e.what()))
              << "\n";
    return 1;
  }
}

// `heatmaps`: started before the shards were computed or read.
int printMerged(const SweepJob& job, HeatmapThreads& heatmaps) {
  // The heatmaps are drawn while the tables are written.
  const MergedSweep merged = mergeSweep(job, 0, [&](const MergedSweep& m) {
    // Without a best set there is nothing to mark, so no heatmap is drawn.
    if (m.best) heatmaps.draw(m.objective, m.best, m.leftOutSets);
  });
  study::writeProvenance(job.out, study::OutputKind::Folder, sweepInputs(job), job.options.seed);
  // The summary goes to standard output and the remarks after it to standard error, so the result
  // can be piped on its own.
  std::cout << merged.summary << "\n";
  if (merged.leftTemporaries)
    std::cerr << "removed " << merged.leftTemporaries << " temporary file"
              << (merged.leftTemporaries > 1 ? "s" : "") << " that interrupted runs left in "
              << job.out << "\n";
  std::cerr << "wrote " << job.out << "/sets.csv, sets-by-record.csv, best.csv"
            << (job.options.keepAnalyses ? ", analyses.csv" : "") << " and the heatmaps\n";
  // The tables are written even when no set could be chosen as best; the status 1 tells a script
  // about that case.
  return merged.best ? 0 : 1;
}

}  // namespace

// Both ways of running share the first half: read the options, lock OUT, start or resume the
// sweep, and list the missing shards. With --slurm the command then writes and submits job
// scripts, or only prints them in a dry run. Otherwise it computes the missing shards here and
// merges them.
int sweepCommand(const std::vector<std::string>& args) {
  study::Command c("sweep", "qorstudy sweep DIR GRID -o OUT [options]", kSweepDescription);
  c.value("-o", "OUT", "the output directory (required)");
  c.value("--objective", "NAME", "median_share_below (default), median_abs_deviation_deg, median_ratio");
  c.value("--bootstrap", "B",
          "bootstrap resamples of the plants, 0 to 100000 (default 1000; 0: none); a plant "
          "split into several records (records.csv's plant column) is drawn whole");
  c.value("--seed", "S",
          "the resamples' and the shuffles' seed, 0 to 18446744073709551615 (default 1)");
  c.value("--null", "KIND",
          "run a null on every set, as measure --null does: position, shuffle or golden "
          "(repeatable); their pooled columns go to sets.csv, their answers at the best set "
          "to standard output",
          true);
  c.value("--shuffles", "K",
          "the shuffle null's permutations per set, 1 to 1000000 (default 1000); alone it "
          "means --null shuffle");
  c.flag("--keep-analyses", "also write analyses.csv");
  c.value("--max-sets", "N", "refuse grids of more sets, 1 to 100000000 (default 1000000)");
  c.value("--jobs", "N",
          "threads, 1 to 4096 (default: every processor); the output does not depend on it");
  c.flag("--slurm",
         "do not compute here: write OUT/sweep.sbatch (a job array) and OUT/merge.sbatch, "
         "submit both with sbatch, the merge after the array");
  c.flag("--dry-run", "with --slurm: write and print the scripts, submit nothing");
  c.value("--slurm-tasks", "G",
          "array tasks, each a group of shards, 1 to 100000000 (default: as many as make "
          "each task run --slurm-task-minutes)");
  c.value("--slurm-task-minutes", "M",
          "the run time aimed at for one array task, 0.01 to 10080 (default 5), from the "
          "time of the first shard's analyses here");
  c.value("--slurm-throttle", "N", "array tasks running at once, 1 to 100000000");
  c.value("--cpus-per-task", "C",
          "threads per array task (sbatch --cpus-per-task), 1 to 4096 (default 1)");
  c.value("--partition", "P", "the partition: letters, digits and . _ - (a list: commas between)");
  c.value("--time", "T",
          "the time limit as sbatch writes it: MINUTES, MM:SS, HH:MM:SS, D-HH, D-HH:MM, "
          "D-HH:MM:SS, or UNLIMITED");
  c.value("--mem", "M",
          "memory per node: a whole number with an optional K, M, G or T (default: the "
          "memory estimate below, with room for the program)");
  c.flag("--slurm-wait", "wait until the merge job has ended (sbatch --wait)");
  c.footer(kSweepFooter);
  c.positionals(2, 2, "a model directory and a grid file are needed (see --help)");
  c.required("-o", "-o OUT is needed: the directory of the results");
  // Each of these means nothing to a local sweep, so giving one without --slurm is an error and
  // not silently ignored.
  for (const char* o : {"--dry-run", "--slurm-tasks", "--slurm-task-minutes",
                        "--slurm-throttle", "--cpus-per-task",
                        "--partition", "--time", "--mem", "--slurm-wait"})
    c.needs(o, {"--slurm"}, std::string(o) + " is an option of --slurm");
  return c.run(args, [&](const study::CommandLine& cl) {
    // Options are read outside `guarded`, before OUT exists, so a CommandLineError raised here
    // never meets its catch clauses.
    const SweepOptions options = sweepOptions(cl);
    int jobs = static_cast<int>(count(cl, "--jobs", 0, 1, study::kMostJobs));
    SlurmOptions slurm;
    slurm.program = selfPath();
    // 0 stands for "not given" here and makes the group count depend on the measured time of a
    // shard further down.
    slurm.groups = count(cl, "--slurm-tasks", 0, 1, kMostSets);
    if (cl.has("--slurm-task-minutes"))
      slurm.taskMinutes = minutes(cl.value("--slurm-task-minutes"));
    slurm.throttle = static_cast<int>(count(cl, "--slurm-throttle", 0, 1, kMostSets));
    slurm.cpusPerTask = static_cast<int>(count(cl, "--cpus-per-task", 0, 1, study::kMostJobs));
    slurm.partition = cl.value("--partition");
    slurm.time = cl.value("--time");
    slurm.mem = cl.value("--mem");
    slurm.wait = cl.has("--slurm-wait");
    if (cl.has("--slurm")) {
      try {
        // OUT need not exist yet, so its path is made absolute and normalised by text alone,
        // without resolving links. Checking at this point means that a refused Slurm option
        // creates no directory.
        checkSlurmOptions(slurm,
                          std::filesystem::absolute(cl.value("-o")).lexically_normal().string());
      } catch (const study::StudyError& e) {
        throw study::CommandLineError(e.what());
      }
    }
    return guarded("sweep", [&] {
    // Must come before `memory` is called, which reads `jobs` by reference and needs the real
    // number of threads, not the 0 for "not given".
    jobs = study::jobCount(jobs);
    // One run at a time sets up OUT and computes into it; a Slurm job's tasks share it.
    std::error_code made;
    // The result is true only when this call made the directory. `created` therefore separates an
    // OUT that may be removed after a refusal from one that held earlier results.
    const bool created = std::filesystem::create_directories(cl.value("-o"), made);
    std::optional<study::DirectoryLock> lock;
    if (!made) lock.emplace(cl.value("-o"), study::DirectoryLock::Sole);
    // A local sweep's memory is checked before OUT is filled (an array task checks its
    // own); a sweep refused then leaves no OUT that it made.
    const auto memory = [&](const SweepJob& j) {
      if (cl.has("--slurm")) return;
      try {
        // No more shards can be in work than there are threads or shards: 16 threads on a grid of
        // 3 shards are checked for 3.
        checkShardMemory(j, std::min<std::size_t>(static_cast<std::size_t>(jobs), j.grid.shardCount()));
      } catch (...) {
        // The lock is released before its directory is removed. A failure to remove is ignored so
        // that the user sees the reason for the refusal, which is thrown on.
        lock.reset();
        std::error_code ignored;
        if (created) std::filesystem::remove_all(cl.value("-o"), ignored);
        throw;
      }
    };
    const SweepJob job = startSweep(cl.positional()[0], cl.positional()[1], cl.value("-o"),
                                    options, study::notesToStderr(), memory);
    const std::size_t shards = job.grid.shardCount();
    // Shards are numbered from 1 and both ends of the range count. On a fresh OUT every shard is
    // missing; after an interruption only the rest are. With 40 shards and 12 missing, the line
    // below reports 28 complete.
    const std::vector<std::size_t> missing = missingShards(job, 1, shards);
    std::cerr << "sweep: " << job.grid.setCount() << " sets in " << shards << " shards over "
              << job.data.records.size() << " records";
    if (missing.size() < shards)
      std::cerr << "; " << shards - missing.size() << " shards already complete";
    std::cerr << "\n";

    if (cl.has("--slurm")) {
      // The tasks' length from what a shard costs here, unless their number is given.
      if (slurm.groups == 0) slurm.secondsPerShard = shardSeconds(job);
      // The scripts are still written to OUT in a dry run; only the submission is left out.
      if (cl.has("--dry-run")) {
        writeScripts(job, slurm);
        std::cout << "# " << job.out << "/sweep.sbatch\n" << arrayScript(job, slurm) << "\n# "
                  << job.out << "/merge.sbatch\n" << mergeScript(job, slurm) << "\n# would run:\n";
        // The merge job has to name the array job it waits for, and that id exists only after
        // submission, so the word ARRAY_JOB holds its place in the printed command.
        for (const auto& argv : {arraySubmission(job), mergeSubmission(job, "ARRAY_JOB", slurm)}) {
          std::string line;
          for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
          std::cout << "#   " << line << "\n";
        }
        return 0;
      }
      // This has to precede submitSweep. With --slurm-wait this process lives on while the jobs
      // run, and it would still hold the sole lock that they need to share.
      lock.reset();  // the array's tasks take it, shared, and the merge job after them
      const SlurmJobs submitted = submitSweep(job, slurm);
      std::cerr << "submitted the array job " << submitted.array << " ("
                << groupCount(shards, slurm) << " tasks) and the merge job " << submitted.merge
                << " after it; results in " << job.out << "\n";
      if (slurm.wait) {
        std::error_code ec;
        // Waiting ends when the merge job does, whether or not it succeeded, so best.csv is taken
        // as the sign of success.
        if (!std::filesystem::exists(job.out + "/best.csv", ec)) {
          // The merge's own message says what is missing and how to submit it again.
          std::string said;
          // The job's log is only an extra for the message. If it cannot be read, `said` stays
          // empty and the error below is thrown without a quotation.
          try {
            said = readWholeFile(job.out + "/slurm/merge-" + submitted.merge + ".out");
          } catch (const study::StudyError&) {
          }
          while (!said.empty() && said.back() == '\n') said.pop_back();
          // Quotes only the last line of the log, which is why trailing newlines were stripped.
          // For a log of a single line rfind returns npos, and npos + 1 wraps to 0, so the whole
          // line is taken.
          throw study::StudyError("the merge job " + submitted.merge + " ended without best.csv" +
                                  (said.empty() ? "" : ": " + said.substr(said.rfind('\n') + 1)) +
                                  "; see " + job.out + "/slurm/");
        }
      }
      return 0;
    }

    HeatmapThreads heatmaps(job, jobs);  // they load their fonts while the shards compute
    compute(job, missing, jobs, "sweep");
    // `heatmaps` was declared after `job` and `lock`, so it is destroyed before them and its
    // threads never outlive the data or the lock.
    return printMerged(job, heatmaps);
    });
  });
}

// Works on a sweep that was already started in OUT. The group id and the number of groups select a
// run of consecutive shards, and those already complete are skipped, so a failed task can be run
// again with the same arguments.
int sweepShardCommand(const std::vector<std::string>& args) {
  study::Command c("sweep-shard", "qorstudy sweep-shard OUT ID [--groups G] [--jobs N]",
                   kShardDescription);
  c.value("--groups", "G", "the groups the shards are cut into, 1 to 100000000");
  c.value("--jobs", "N", "threads, 1 to 4096");
  c.positionals(2, 2, "OUT and a group id are needed (see --help)");
  return c.run(args, [&](const study::CommandLine& cl) {
    // Only the general range can be tested here. Whether the group exists is known once the sweep
    // is opened and its shards are counted.
    const std::size_t id = wholeNumber("group id", cl.positional()[1], 1, kMostSets);
    std::size_t groups = count(cl, "--groups", 0, 1, kMostSets);
    int jobs = static_cast<int>(count(cl, "--jobs", 0, 1, study::kMostJobs));
    // --jobs wins over the environment. A malformed SLURM_CPUS_PER_TASK is refused like a bad
    // option, and is not looked at when --jobs is given.
    if (const char* cpus = std::getenv("SLURM_CPUS_PER_TASK"); jobs == 0 && cpus)
      jobs = static_cast<int>(wholeNumber("SLURM_CPUS_PER_TASK", cpus, 1, study::kMostJobs));
    return guarded("sweep-shard", [&] {
    const SweepJob job = openSweep(cl.positional()[0], noNotes());
    // Shared, because many array tasks work in the same OUT at once. Sole locks, as the local
    // sweep and the merge take, are kept out meanwhile.
    const study::DirectoryLock lock(job.out, study::DirectoryLock::Shared);
    const std::size_t shards = job.grid.shardCount();
    if (groups == 0) groups = shards;
    // With more groups than shards some groups would have no shard, so `first` to `last` could not
    // be a proper range.
    if (groups > shards)
      throw study::StudyError("--groups " + std::to_string(groups) + ": the sweep has only " +
                              std::to_string(shards) + " shards");
    if (id > groups)
      throw study::StudyError("group " + std::to_string(id) + ": there are " +
                              std::to_string(groups) + " groups");
    // groupShards fills in both ends, and both belong to the group. With one group per shard,
    // group 3 gets shards 3 to 3.
    std::size_t first = 0, last = 0;
    groupShards(shards, groups, id, first, last);
    const std::vector<std::size_t> missing = missingShards(job, first, last);
    jobs = study::jobCount(jobs);
    const ShardRun run = compute(job, missing, jobs, "sweep-shard");
    // The group's size is last - first + 1, and the missing shards are part of it, so the unsigned
    // subtraction cannot wrap: shards 5-8 with 1 missing give 4 - 1 = 3 already complete.
    std::cerr << "group " << id << " of " << groups << ": shards " << first << "-" << last
              << ", " << run.computed << " computed, " << (last - first + 1) - missing.size()
              << " already complete, on " << jobs << (jobs == 1 ? " thread\n" : " threads\n");
    return 0;
    });
  });
}

// Computes no shards: it opens the sweep and goes through the same `printMerged` as a local sweep,
// so both ways end with the same files, output and status.
int sweepMergeCommand(const std::vector<std::string>& args) {
  study::Command c("sweep-merge", "qorstudy sweep-merge OUT", kMergeDescription);
  c.positionals(1, 1, "OUT is needed (see --help)");
  return c.run(args, [&](const study::CommandLine& cl) {
    return guarded("sweep-merge", [&] {
      const SweepJob job = openSweep(cl.positional()[0], noNotes());
      // Sole, so that no shard task writes to OUT while its shards are read and the tables
      // replaced.
      const study::DirectoryLock lock(job.out, study::DirectoryLock::Sole);
      HeatmapThreads heatmaps(job);  // they load their fonts while the shards are read
      return printMerged(job, heatmaps);
    });
  });
}

}  // namespace sweep
