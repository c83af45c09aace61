#include "sweep/sweep_slurm.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/shown_text.h"
#include "study/messages.h"
#include "sweep/sweep_files.h"
#include "sweep/sweep_merge.h"
#include "sweep/sweep_shard.h"

namespace sweep {

namespace {

// A word for the shell, in single quotes.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A path in an #SBATCH line: double quotes, with '"' and '#' (which would end the
// option) escaped by a backslash, the way sbatch reads its script's options.
std::string sbatchQuoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '#') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A path for a comment line of a script: as it is, or, with a control character (a
// line break) in it, quoted with that byte as \xNN, so that it cannot end the comment.
std::string commentPath(const std::string& s) {
  for (const char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return core::quoted(s);
  }
  return s;
}

bool allOf(const std::string& s, const char* allowed) {
  return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

const char* const kDigits = "0123456789";

// Array tasks when none are asked for: one per shard up to this many.
constexpr std::size_t kMostGroups = 1000;
// What qorstudy itself holds before it reads its input: its code, its libraries, the
// threads' stacks and scratch.
constexpr double kProgramBytes = 256.0 * 1024 * 1024;

// The memory the records read take, about: each organ's age and angle and its
// primordium's place.
double inputBytes(const SweepJob& job) {
  double organs = 0;
  for (const study::StudyRecord& r : job.data.records) organs += static_cast<double>(r.prims.size());
  return organs * sizeof(core::Primordium);
}

// sbatch's time formats: M, M:S, H:M:S, D-H, D-H:M, D-H:M:S (whole numbers), or
// UNLIMITED / INFINITE.
bool isSlurmTime(const std::string& t) {
  for (const char* word : {"UNLIMITED", "INFINITE", "unlimited", "infinite"})
    if (t == word) return true;
  std::string clock = t;
  const std::size_t dash = t.find('-');
  if (dash != std::string::npos) {
    if (!allOf(t.substr(0, dash), kDigits)) return false;
    clock = t.substr(dash + 1);
  }
  std::size_t parts = 0;
  for (std::size_t start = 0;; ++parts) {
    const std::size_t colon = clock.find(':', start);
    if (!allOf(clock.substr(start, colon - start), kDigits)) return false;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return parts <= 2;
}

bool isSlurmMemory(const std::string& m) {
  const std::size_t digits = m.find_first_not_of(kDigits);
  if (digits == 0) return false;
  return digits == std::string::npos || (digits + 1 == m.size() && std::strchr("KMGTkmgt", m.back()));
}

bool isPartitionList(const std::string& p) {
  const char* const name = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
  for (std::size_t start = 0;;) {
    const std::size_t comma = p.find(',', start);
    if (!allOf(p.substr(start, comma - start), name)) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

void resourceLines(std::string& s, const SlurmOptions& o, const std::string& mem) {
  if (!o.partition.empty()) s += "#SBATCH --partition=" + o.partition + "\n";
  if (!o.time.empty()) s += "#SBATCH --time=" + o.time + "\n";
  s += "#SBATCH --mem=" + mem + "\n";
}

// Runs argv, returning its standard output; its standard error goes to ours.
std::string run(const std::vector<std::string>& argv, int& status) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw study::StudyError(std::string("pipe: ") + std::strerror(errno));
  const pid_t pid = fork();
  if (pid < 0) throw study::StudyError(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "%s: cannot be run: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, n);
  }
  close(pipeFds[0]);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return out;
}

// The job id sbatch gives. `waited`: sbatch --wait, whose status is the job's; a job
// that ran and failed still gives its id, for the caller to say what it left.
std::string submit(const std::vector<std::string>& argv, bool waited = false) {
  int status = 0;
  std::string out = run(argv, status);
  if (status != 0 && !(waited && !out.empty() && out.find_first_of(kDigits) == 0)) {
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
    throw study::StudyError(line + " failed (status " + std::to_string(status) + ")" +
                            (status == 127 ? "; is Slurm's sbatch on PATH?" : ""));
  }
  // --parsable: "id" or "id;cluster", then a newline.
  out = out.substr(0, out.find_first_of(";\n"));
  if (out.empty()) throw study::StudyError(argv[0] + " gave no job id");
  return out;
}

}  // namespace

void checkSlurmOptions(const SlurmOptions& o, const std::string& out) {
  if (!o.partition.empty() && !isPartitionList(o.partition))
    throw study::StudyError("--partition " + core::bare(o.partition) +
                            ": not a partition name (letters, digits and . _ -; several with "
                            "commas between)");
  if (!o.time.empty() && !isSlurmTime(o.time))
    throw study::StudyError("--time " + core::bare(o.time) +
                            ": not a time limit of sbatch (MINUTES, MM:SS, HH:MM:SS, D-HH, "
                            "D-HH:MM, D-HH:MM:SS or UNLIMITED)");
  if (!o.mem.empty() && !isSlurmMemory(o.mem))
    throw study::StudyError("--mem " + core::bare(o.mem) +
                            ": not a memory size of sbatch (a whole number with an optional K, "
                            "M, G or T)");
  for (const char c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\' || c == '%')
      throw study::StudyError("-o " + core::bare(out) +
                              ": sbatch cannot write its logs there (a line break or another "
                              "control character, a backslash or a percent sign in the "
                              "path); give another -o directory");
  }
}

std::size_t groupCount(std::size_t shards, const SlurmOptions& options) {
  std::size_t g = std::min<std::size_t>(shards, kMostGroups);
  if (options.groups) {
    g = options.groups;
  } else if (options.secondsPerShard > 0) {
    const double seconds = static_cast<double>(shards) * options.secondsPerShard /
                           taskProcessors(options);
    const double tasks = std::ceil(seconds / (options.taskMinutes * 60));
    g = tasks < static_cast<double>(g) ? static_cast<std::size_t>(tasks) : g;
  }
  return std::max<std::size_t>(1, std::min(g, shards));
}

int taskProcessors(const SlurmOptions& options) {
  return options.cpusPerTask > 0 ? options.cpusPerTask : 1;
}

std::string taskMemory(const SweepJob& job, const SlurmOptions& o) {
  if (!o.mem.empty()) return o.mem;
  const std::size_t shards = job.grid.shardCount();
  const std::size_t perGroup = (shards + groupCount(shards, o) - 1) / groupCount(shards, o);
  const double held = shardMemory(
      job, std::min<std::size_t>(static_cast<std::size_t>(taskProcessors(o)), perGroup));
  // Half as much again for what the estimate leaves out (the allocator's slack, the
  // shard's text), and the program with its input.
  const double bytes = 1.5 * held + kProgramBytes + 4 * inputBytes(job);
  return std::to_string(static_cast<long long>(std::ceil(bytes / (1024.0 * 1024.0)))) + "M";
}

std::string resubmission(const SweepJob& job, const std::vector<std::size_t>& missing) {
  const std::string script = job.out + "/sweep.sbatch";
  std::error_code ec;
  if (missing.empty() || !std::filesystem::exists(script, ec)) return "";
  std::string text;
  try {
    text = readWholeFile(script);
  } catch (const study::StudyError&) {
    return "";
  }
  // The group count the script's tasks were given: the last "--groups G" of its exec line.
  const std::size_t at = text.rfind(" --groups ");
  if (at == std::string::npos) return "";
  const std::size_t groups = std::strtoull(text.c_str() + at + 10, nullptr, 10);
  const std::size_t shards = job.grid.shardCount();
  if (groups == 0 || groups > shards) return "";
  std::vector<std::size_t> tasks;
  for (const std::size_t shard : missing) {
    // The group whose shards first .. last hold `shard`: last = group x shards / groups.
    std::size_t group = (shard * groups + shards - 1) / shards, first = 0, last = 0;
    groupShards(shards, groups, group, first, last);
    while (last < shard) groupShards(shards, groups, ++group, first, last);
    if (tasks.empty() || tasks.back() != group) tasks.push_back(group);
  }
  return "sbatch --array=" + idRuns(tasks, tasks.size(), ",") + " " + quoted(script);
}

void groupShards(std::size_t shards, std::size_t groups, std::size_t group, std::size_t& first,
                 std::size_t& last) {
  first = (group - 1) * shards / groups + 1;
  last = group * shards / groups;
}

std::string arrayScript(const SweepJob& job, const SlurmOptions& o) {
  const std::size_t shards = job.grid.shardCount();
  const std::size_t groups = groupCount(shards, o);
  std::string s = "#!/bin/bash\n";
  s += "# qorstudy sweep of " + commentPath(job.data.dir) + ": " + std::to_string(job.grid.setCount()) +
       " sets in " + std::to_string(shards) + " shards, " + std::to_string(groups) +
       (groups == 1 ? " array task" : " array tasks") + ".\n# Each task computes the shards of its group that are not complete "
       "yet, so a task\n# that failed or was pre-empted can be submitted again alone: "
       "sbatch --array=ID this-file\n";
  s += "#SBATCH --job-name=qorstudy-sweep\n";
  s += "#SBATCH --array=1-" + std::to_string(groups) +
       (o.throttle > 0 ? "%" + std::to_string(o.throttle) : "") + "\n";
  s += "#SBATCH --output=" + sbatchQuoted(job.out + "/slurm/sweep-%A_%a.out") + "\n";
  s += "#SBATCH --cpus-per-task=" + std::to_string(taskProcessors(o)) + "\n";
  resourceLines(s, o, taskMemory(job, o));
  s += "exec " + quoted(o.program) + " sweep-shard " + quoted(job.out) +
       " \"$SLURM_ARRAY_TASK_ID\" --groups " + std::to_string(groups) + "\n";
  return s;
}

std::string mergeScript(const SweepJob& job, const SlurmOptions& o) {
  std::string s = "#!/bin/bash\n# Merges the shards of " + commentPath(job.out) +
                  " once every array task has ended.\n# If a task failed, the merge fails "
                  "naming the missing shards and the sbatch\n# command that submits their "
                  "tasks again.\n";
  s += "#SBATCH --job-name=qorstudy-merge\n";
  s += "#SBATCH --output=" + sbatchQuoted(job.out + "/slurm/merge-%j.out") + "\n";
  resourceLines(s, o, taskMemory(job, o));
  s += "exec " + quoted(o.program) + " sweep-merge " + quoted(job.out) + "\n";
  return s;
}

std::vector<std::string> arraySubmission(const SweepJob& job) {
  return {"sbatch", "--parsable", job.out + "/sweep.sbatch"};
}

std::vector<std::string> mergeSubmission(const SweepJob& job, const std::string& arrayJob,
                                         const SlurmOptions& o) {
  std::vector<std::string> argv = {"sbatch", "--parsable", "--dependency=afterany:" + arrayJob};
  if (o.wait) argv.push_back("--wait");
  argv.push_back(job.out + "/merge.sbatch");
  return argv;
}

void writeScripts(const SweepJob& job, const SlurmOptions& o) {
  std::error_code ec;
  std::filesystem::create_directories(job.out + "/slurm", ec);
  if (ec) throw study::StudyError(job.out + "/slurm: cannot be made: " + ec.message());
  writeFileAtomically(job.out + "/sweep.sbatch", arrayScript(job, o));
  writeFileAtomically(job.out + "/merge.sbatch", mergeScript(job, o));
}

SlurmJobs submitSweep(const SweepJob& job, const SlurmOptions& o) {
  writeScripts(job, o);
  SlurmJobs jobs;
  jobs.array = submit(arraySubmission(job));
  jobs.merge = submit(mergeSubmission(job, jobs.array, o), o.wait);
  return jobs;
}

}  // namespace sweep
