/*
 * Ties a sweep to its output directory through a manifest of key and value lines, so that a run is
 * started, resumed or reopened only against matching inputs. startSweep loads the grid and the
 * model directory, builds the manifest this run would write, and either compares it with the one
 * on disk or creates the directory. openSweep goes the other way: it takes the options and the
 * model directory from the manifest and the grid from its copy, then builds a fresh manifest from
 * them and compares the two. A shard counts as done as soon as its file exists.
 */
#include "sweep/sweep_job.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>

#include "study/messages.h"
#include "study/output_check.h"
#include "sweep/sweep_digest.h"
#include "sweep/sweep_files.h"

namespace fs = std::filesystem;

namespace sweep {

namespace {

const char* const kManifest = "sweep.manifest";
const char* const kGridCopy = "grid.txt";

std::string fingerprint(const std::string& text) { return fnv1a64Hex(text); }

// An absent file gets the word "none", so absence is compared like any content: a records.csv that
// appears or vanishes after the start counts as a change.
std::string fileFingerprint(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return "none";
  return fingerprint(readWholeFile(path.string()));
}

// Folds "." and ".." as text alone, so symbolic links are not resolved and the path need not exist
// yet.
std::string absolute(const std::string& path) {
  return fs::absolute(fs::path(path)).lexically_normal().string();
}

// The manifest's lines, key -> value, in the order written.
using Manifest = std::vector<std::pair<std::string, std::string>>;

// checkSame compares exactly these entries, so an option that changes results is guarded on resume
// only if it has a line here. The input line joins the file's name and its fingerprint, so another
// file name is a change even when the content is the same.
Manifest makeManifest(const SweepJob& job) {
  const fs::path dir = job.data.dir;
  Manifest m = {
      {"format", "1"},
      {"dir", job.data.dir},
      {"grid", fingerprint(job.gridText)},
      {"view.v", fileFingerprint(dir / "view.v")},
      {"input", job.data.parameters.inFile + " " +
                    fileFingerprint(dir / job.data.parameters.inFile)},
      {"records.csv", fileFingerprint(dir / "records.csv")},
      {"objective", objectiveName(job.options.objective)},
      {"bootstrap", std::to_string(job.options.bootstrap)},
      {"seed", std::to_string(job.options.seed)},
      {"keep-analyses", job.options.keepAnalyses ? "yes" : "no"},
      {"sets", std::to_string(job.grid.setCount())},
      {"shards", std::to_string(job.grid.shardCount())},
      {"nulls", nullsText(job.options.nulls)},
      {"shuffles", std::to_string(job.options.nulls.shuffles)},
  };
  return m;
}

std::string manifestText(const Manifest& m) {
  std::string text =
      "# qorstudy sweep: what this directory was started with. A sweep resumed here must\n"
      "# match it; a changed grid, view.v, input or option is refused.\n";
  // parseManifest cuts at the first ": ", so a value may contain that pair of characters but a key
  // may not.
  for (const auto& [k, v] : m) text += k + ": " + v + "\n";
  return text;
}

// A manifest as read: its lines, and where each is.
struct ReadManifest {
  std::string path;
  Manifest lines;
  std::vector<int> numbers;  // the line number of each

  // Never returns, so the callers go on after it as if the value were good.
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw study::StudyError(path + ":" + std::to_string(line) + ": " + what +
                            " (the manifest is damaged: start the sweep in a new or empty -o "
                            "directory)");
  }
  // The value of `key` and its line.
  std::pair<std::string, int> find(const std::string& key) const {
    // parseManifest refuses repeated keys, so the first match is the only one.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].first == key) return {lines[i].second, numbers[i]};
    throw study::StudyError(path + ": no '" + key + "' line; is this a sweep's directory?");
  }
  std::string value(const std::string& key) const { return find(key).first; }
  // The value of `key` as a whole number from `least` to `most`.
  std::uint64_t count(const std::string& key, std::uint64_t least, std::uint64_t most) const {
    const auto [text, line] = find(key);
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: from_chars takes no leading space or sign here and stops at
    // the first character that is no digit, so "12x" leaves r.ptr short of the end and is refused,
    // as is a number too large for 64 bits.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || v < least ||
        v > most)
      fail(line, key + " is not a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most));
    return v;
  }
};

ReadManifest parseManifest(const std::string& text, const std::string& path) {
  ReadManifest m;
  m.path = path;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Comments and blank lines are counted too, so that errors name the line as an editor shows
    // it.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) m.fail(number, "a line that is not 'key: value'");
    std::string key = line.substr(0, colon);
    // A repeated key would be read in two ways: find takes the first of them, checkSame the last.
    for (const auto& kv : m.lines)
      if (kv.first == key) m.fail(number, "'" + key.substr(0, 40) + "' is given twice");
    m.lines.emplace_back(std::move(key), line.substr(colon + 2));
    m.numbers.push_back(number);
  }
  return m;
}

// Refuses a started OUT whose manifest differs from what this run would write.
void checkSame(const Manifest& started, const Manifest& now, const SweepJob& job) {
  const std::string& out = job.out;
  // The first difference in makeManifest's order is the one reported. dir stands before view.v, so
  // another model directory is named as such and not as a changed file.
  for (const auto& [key, value] : now) {
    // Stays empty for a key the started manifest lacks, which then differs from any value that is
    // not empty. A key that only the started manifest has is not looked at.
    std::string was;
    for (const auto& [k, v] : started)
      if (k == key) was = v;
    if (was == value) continue;
    const std::string again = "; use another -o directory, or remove " + out + " to start again";
    if (key == "grid")
      throw study::StudyError(out + " was started with another grid (its copy is " + out + "/" +
                              kGridCopy + ")" + again);
    if (key == "dir")
      throw study::StudyError(out + " was started for the model directory " + was + again);
    if (key == "view.v" || key == "records.csv")
      throw study::StudyError(job.data.dir + "/" + key + " has changed since " + out +
                              " was started" + again);
    if (key == "input")
      throw study::StudyError("the input file " + job.data.dir + "/" +
                              job.data.parameters.inFile + " has changed since " + out +
                              " was started" + again);
    if (key == "objective" || key == "bootstrap" || key == "seed" || key == "keep-analyses")
      throw study::StudyError(out + " was started with --" + key + " " + was + again);
    // Reached by format, sets, shards, nulls and shuffles.
    throw study::StudyError(out + ": " + key + " was " + was + ", now " + value + again);
  }
}

SweepSet baseSet(const study::StudyParameters& p) {
  SweepSet s;
  s.minPrims = p.minPrims;
  s.maxPrims = p.maxPrims;
  s.analysis = p.analysis;
  return s;
}

}  // namespace

std::string nullsText(const study::NullOptions& nulls) {
  std::string text;
  // The fixed order gives the same choice of nulls the same text, which checkSame needs since it
  // compares whole strings: position and golden give "position golden". openSweep splits the text
  // at the blanks again.
  for (const auto& [run, kind] : {std::pair<bool, const char*>{nulls.position, "position"},
                                  {nulls.shuffle, "shuffle"},
                                  {nulls.golden, "golden"}})
    if (run) text += (text.empty() ? "" : " ") + std::string(kind);
  return text.empty() ? "none" : text;
}

SweepJob startSweep(const std::string& dir, const std::string& gridPath, const std::string& out,
                    const SweepOptions& options, const study::Notes& notes,
                    const std::function<void(const SweepJob&)>& check) {
  SweepJob job;
  job.out = absolute(out);
  job.options = options;
  // The raw text is kept because its bytes, not the parsed grid, are fingerprinted and copied;
  // even a changed space makes it another grid.
  job.gridText = readWholeFile(gridPath);
  job.grid = parseSweepGrid(job.gridText, gridPath, options.maxSets, notes);
  job.data = study::loadStudy(absolute(dir), {}, notes);
  if (job.data.records.empty())
    throw study::StudyError(job.data.dir + "/" + job.data.parameters.inFile +
                            " has no records to analyse");
  job.base = baseSet(job.data.parameters);
  if (check) check(job);
  const Manifest now = makeManifest(job);

  const fs::path o = job.out;
  const fs::path manifest = o / kManifest;
  std::error_code ec;
  if (fs::exists(manifest, ec)) {
    const std::string path = manifest.string();
    checkSame(parseManifest(readWholeFile(path), path).lines, now, job);
  } else {
    // The lock's own file does not count, so a lock already taken in a new directory does not make
    // it look used.
    const auto holdsMore = [&] {  // more than the lock of study/output_check.h
      for (const auto& entry : fs::directory_iterator(o, ec))
        if (entry.path().filename() != study::DirectoryLock::kFileName) return true;
      return false;
    };
    if (fs::exists(o, ec) && holdsMore())
      throw study::StudyError(job.out + " exists and is not a sweep's directory (it has no " +
                              kManifest + "); give a new or empty -o directory");
    fs::create_directories(o, ec);
    if (ec) throw study::StudyError(job.out + ": cannot be made: " + ec.message());
    // The grid's copy is written first and the manifest last: the manifest is what marks the
    // directory as started, so one that has it also has the grid openSweep reads.
    writeFileAtomically((o / kGridCopy).string(), job.gridText);
    writeFileAtomically(manifest.string(), manifestText(now));
  }
  // Done on a resume as well, so a shards directory that has gone is made again; one that exists
  // is no error.
  fs::create_directories(o / "shards", ec);
  if (ec) throw study::StudyError(job.out + "/shards: cannot be made: " + ec.message());
  return job;
}

std::vector<study::NamedFile> sweepInputs(const SweepJob& job) {
  std::vector<study::NamedFile> inputs =
      study::directoryInputs(job.data.dir, job.data.parameters.inFile);
  inputs.push_back({(fs::path(job.out) / kGridCopy).string(), "the grid"});
  return inputs;
}

SweepJob openSweep(const std::string& out, const study::Notes& notes) {
  SweepJob job;
  job.out = absolute(out);
  const std::string path = job.out + "/" + kManifest;
  std::error_code ec;
  if (!fs::exists(path, ec))
    throw study::StudyError(job.out + " is not a started sweep (it has no " + kManifest +
                            "); start one with qorstudy sweep DIR GRID -o " + out);
  const ReadManifest started = parseManifest(readWholeFile(path), path);
  // Looked at before the other keys, so that a manifest of another format is refused for that and
  // not for some key it lacks.
  if (const auto [format, line] = started.find("format"); format != "1")
    started.fail(line, "format " + format.substr(0, 40) + " is not one this qorstudy reads");
  {
    const auto [name, line] = started.find("objective");
    bool known = false;
    for (const ObjectiveKind& k : kObjectives)
      if (name == k.name) {
        job.options.objective = k.objective;
        known = true;
      }
    if (!known) started.fail(line, "'" + name.substr(0, 40) + "' is not an objective");
  }
  // count refuses anything above kMostBootstrap, so the cast to int loses nothing; the shuffles
  // below are bounded in the same way.
  job.options.bootstrap = static_cast<int>(started.count("bootstrap", 0, kMostBootstrap));
  job.options.seed = started.count("seed", 0, std::numeric_limits<std::uint64_t>::max());
  {
    const auto [keep, line] = started.find("keep-analyses");
    if (keep != "yes" && keep != "no") started.fail(line, "keep-analyses is not yes or no");
    job.options.keepAnalyses = keep == "yes";
  }
  {
    const auto [kinds, line] = started.find("nulls");
    std::istringstream words(kinds);
    for (std::string kind; words >> kind;)
      if (kind != "none" && !job.options.nulls.add(kind))
        started.fail(line, "'" + kind.substr(0, 40) + "' is not a null");
  }
  job.options.nulls.shuffles = static_cast<int>(started.count("shuffles", 1, study::NullOptions::kMostShuffles));
  // The shuffles' seed has no line of its own in the manifest; it follows the seed of the
  // resamples.
  job.options.nulls.seed = job.options.seed;
  // The grid's copy is read with the manifest's count of sets as its bound.
  job.options.maxSets = started.count("sets", 1, kMostSets);
  const std::string gridPath = job.out + "/" + kGridCopy;
  job.gridText = readWholeFile(gridPath);
  job.grid = parseSweepGrid(job.gridText, gridPath, job.options.maxSets);
  // The manifest holds this path in absolute form, so a shard or merge run may be started from any
  // current directory.
  job.data = study::loadStudy(started.value("dir"), {}, notes);
  job.base = baseSet(job.data.parameters);
  // The options were read from this same manifest, so what this chiefly catches is a grid copy or
  // a model file changed since the start.
  checkSame(started.lines, makeManifest(job), job);
  return job;
}

std::string shardPath(const SweepJob& job, std::size_t shard) {
  char name[40];
  // Padded to at least six digits: 17 gives shard-000017.txt, 1234567 gives shard-1234567.txt. The
  // largest 64-bit number has 20 digits and still fits the buffer.
  std::snprintf(name, sizeof name, "shard-%06zu.txt", shard);
  return job.out + "/shards/" + name;
}

// Tests existence only; the content is checked when mergeSweep reads the file. The result ascends,
// as idRuns needs it, and is empty when first is above last.
std::vector<std::size_t> missingShards(const SweepJob& job, std::size_t first, std::size_t last) {
  std::vector<std::size_t> missing;
  std::error_code ec;
  for (std::size_t s = first; s <= last; ++s)
    if (!fs::exists(shardPath(job, s), ec)) missing.push_back(s);
  return missing;
}

}  // namespace sweep
