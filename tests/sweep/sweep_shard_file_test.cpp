// The merge trusts no shard: a damaged, edited, foreign or old shard in OUT is refused
// naming its file and line, with status 1, and nothing is merged from it (no table
// written, no temporary left). The checksum is FNV-1a 64, checked against the
// published test vectors.

#include <gtest/gtest.h>

#include "study/output_check.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "sweep/sweep_digest.h"
#include "sweep/sweep_grid.h"
#include "support/sweep_model.h"
#include "sweep/sweep_shard_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileText;
using testing_support::linesOf;
using testing_support::ProgramResult;

// A text and its expected digest. The digest is compared as text, so case and length count: the
// rows expect 16 lower-case hex digits.
struct DigestCase {
  const char* name;
  const char* text;
  const char* hex;
};

// The FNV authors' published values of FNV-1a, 64 bits.
const DigestCase kDigests[] = {
    {"Empty", "", "cbf29ce484222325"},
    {"OneLetter", "a", "af63dc4c8601ec8c"},
    {"Word", "foobar", "85944171f73967e8"},
};

class Fnv1a64 : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Fnv1a64, GivesThePublishedValue) {
  EXPECT_EQ(sweep::fnv1a64Hex(GetParam().text), GetParam().hex);
}

// The row's name becomes the end of the test's name, so in each table here it must be unique and
// made of letters, digits or underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(ShardChecksum, Fnv1a64, ::testing::ValuesIn(kDigests),
                         [](const auto& info) { return std::string(info.param.name); });

// Five alphas (1.5, 2, 2.5, 3, 3.5) times two betas make 10 sets, in 5 shards of 2. The set
// ranges, line counts and line numbers in kDamages rest on this grid.
const char* const kGrid = "[Sweep]\nalpha: 1.5:3.5:0.5\nbeta: 0.3 0.6\n";

// A job as the Python module makes one: records without the text they were read from.
sweep::SweepJob ownerJob() {
  sweep::SweepJob job;
  // The OtherGrid row changes this text alone and leaves the grid parsed from it as it is, so the
  // owner has to depend on the text itself.
  job.gridText = "[Sweep]\nalpha: 1 2\n";
  job.grid = sweep::parseSweepGrid(job.gridText, "grid", 10);
  job.base.analysis = {0.12, 2, 0.5, 72};
  // Two records that differ in id and plant but have the same organs, so that swapping them is a
  // change of order that can be seen.
  job.data.records.resize(2);
  for (int r = 0; r < 2; ++r) {
    job.data.records[r].id = r + 1;
    job.data.records[r].plant = "p" + std::to_string(r);
    job.data.records[r].prims = {{0, 0}, {1, 2.4}, {2, 4.8}};
  }
  return job;
}

struct OwnerCase {
  const char* name;
  // Changes a freshly made ownerJob() in place; no row sees another row's change.
  std::function<void(sweep::SweepJob&)> change;
};

// Each row changes one thing and must give another owner. OtherAngle differs by only 1e-7: a
// digest made from numbers printed with six significant digits would see 4.8 both times and miss
// it. A new input that the numbers depend on needs a row here.
const OwnerCase kOwners[] = {
    {"OtherAngle", [](sweep::SweepJob& j) { j.data.records[1].prims[2].angle = 4.8000001; }},
    {"OtherAge", [](sweep::SweepJob& j) { j.data.records[0].prims[1].age = 1.5; }},
    {"OneOrganFewer", [](sweep::SweepJob& j) { j.data.records[0].prims.pop_back(); }},
    {"OtherPlant", [](sweep::SweepJob& j) { j.data.records[0].plant = "q"; }},
    {"RecordsInAnotherOrder",
     [](sweep::SweepJob& j) { std::swap(j.data.records[0], j.data.records[1]); }},
    {"OtherDistance", [](sweep::SweepJob& j) { j.base.analysis.distance = 0.13; }},
    {"OtherMaxPrims", [](sweep::SweepJob& j) { j.base.maxPrims = 7; }},
    {"OtherGrid", [](sweep::SweepJob& j) { j.gridText = "[Sweep]\nalpha: 1 3\n"; }},
    {"OtherObjective",
     [](sweep::SweepJob& j) { j.options.objective = sweep::Objective::MedianRatio; }},
    {"OtherBootstrap", [](sweep::SweepJob& j) { j.options.bootstrap = 999; }},
    {"ANullRun", [](sweep::SweepJob& j) { j.options.nulls.golden = true; }},
    {"OtherShuffles", [](sweep::SweepJob& j) { j.options.nulls.shuffles = 999; }},
    {"OtherSeed", [](sweep::SweepJob& j) { j.options.seed = 2; }},
    {"AnalysesKept", [](sweep::SweepJob& j) { j.options.keepAnalyses = true; }},
};

class ShardOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ShardOwner, ChangesWithWhatTheNumbersDependOn) {
  sweep::SweepJob changed = ownerJob();
  GetParam().change(changed);
  // Two jobs built apart must agree first. Without this, an owner that differed at every call, say
  // from an address or uninitialised memory, would pass the check below.
  EXPECT_EQ(sweep::shardOwner(ownerJob()), sweep::shardOwner(ownerJob()));
  EXPECT_NE(sweep::shardOwner(changed), sweep::shardOwner(ownerJob()));
}

INSTANTIATE_TEST_SUITE_P(SweepMerge, ShardOwner, ::testing::ValuesIn(kOwners),
                         [](const auto& info) { return std::string(info.param.name); });

using testing_support::runQorstudy;

// Ends every line with a newline, the last one too; no lines give an empty text.
// withChecksumRedone relies on these newlines to find where the checksum line starts.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The index of `line` in `lines` (the size when it is not there).
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != line) ++i;
  return i;
}

// What a tamperer who knows the checksum does after an edit: writes it anew.
std::string withChecksumRedone(const std::string& text) {
  // The last match counts, and the newline before it stays in the body: the checksum covers every
  // byte up to the start of its own line. For "a\nchecksum: x\nend\n" the body is "a\n".
  const std::size_t at = text.rfind("\nchecksum: ");
  if (at == std::string::npos) return text;  // a shard without one
  const std::string body = text.substr(0, at + 1);
  // Whatever followed the body is dropped and the two closing lines are written again, so an edit
  // after the old checksum line would be lost.
  return body + "checksum: " + sweep::fnv1a64Hex(body) + "\nend\n";
}

using Lines = std::vector<std::string>;

// One way to damage a shard file and the refusal it must cause. The damage works on the file's
// lines, which the test then joins and writes back.
struct DamageCase {
  const char* name;
  const char* shard;  // the shard file damaged, in OUT/shards
  // What is done to its lines; `other` is the same shard of a sweep over another grid,
  // `otherView` of one with another Distance in view.v.
  std::function<void(Lines& lines, const Lines& other, const Lines& otherView)> damage;
  // True lets the edit get past the checksum, so that the check of the field itself has to catch
  // it; false leaves the old checksum line as the damage left it.
  bool redoChecksum;
  // Counted from 1 in the damaged file, not in the file before the edit.
  const char* line;     // the line named in the message: a number, "checksum" or "last"
  const char* message;  // after "FILE:LINE: "
};

// The first line of section `name`'s body.
std::size_t bodyOf(const Lines& l, const char* name) { return indexOf(l, name) + 1; }

// Replaces the first set line's id and keeps the rest from its first comma on. The section has to
// be there: for a missing name bodyOf gives the size plus one, which is past the end.
void setId(Lines& l, const std::string& id) {
  std::string& line = l[bodyOf(l, "[sets]")];
  line = id + line.substr(line.find(','));
}

const DamageCase kDamages[] = {
    {"SetIdOutOfRange", "shard-000001.txt", [](Lines& l, auto&, auto&) { setId(l, "999"); }, true,
     "5", "set 999 is not a set of shard 1 (1-2)"},
    {"SetIdHuge", "shard-000001.txt", [](Lines& l, auto&, auto&) { setId(l, "99999999999"); },
     true, "5", "set 99999999999 is not a set of shard 1 (1-2)"},
    {"SetIdNotANumber", "shard-000001.txt", [](Lines& l, auto&, auto&) { setId(l, "abc"); }, true,
     "5", "the set id 'abc' is not a whole number"},
    {"SetIdOfAnotherShard", "shard-000002.txt", [](Lines& l, auto&, auto&) { setId(l, "1"); },
     true, "5", "set 1 is not a set of shard 2 (3-4)"},
    {"SetLinesSwapped", "shard-000001.txt",
     [](Lines& l, auto&, auto&) { std::swap(l[bodyOf(l, "[sets]")], l[bodyOf(l, "[sets]") + 1]); },
     true, "5", "set 2 where set 1 comes"},
    {"InformativeAboveAnalyses", "shard-000001.txt",
     [](Lines& l, auto&, auto&) {
       // set,alpha,beta,analyses,4 medians,informative,...: informative made analyses + 1.
       std::string& line = l[bodyOf(l, "[sets]")];
       std::vector<std::string> f;
       for (std::size_t at = 0;;) {
         const std::size_t comma = line.find(',', at);
         // At the last field comma is npos, so the length is far too large and substr stops at the
         // end of the line.
         f.push_back(line.substr(at, comma - at));
         if (comma == std::string::npos) break;
         at = comma + 1;
       }
       // Counting from 0, field 3 is the analyses and field 8 the informative ones, after the four
       // medians in 4 to 7. One more than the analyses is the smallest count that must be refused.
       f[8] = std::to_string(std::stoul(f[3]) + 1);
       line.clear();
       for (std::size_t i = 0; i < f.size(); ++i) line += (i ? "," : "") + f[i];
     },
     true, "5",
     "the count of informative analyses is not a whole number up to the count of analyses"},
    {"GarbageAfterBest", "shard-000001.txt",
     [](Lines& l, auto&, auto&) { l[bodyOf(l, "[best]")] = "garbage"; }, true, "16",
     "the best set's line is not 'set,objective'"},
    {"BestIdEdited", "shard-000001.txt",
     [](Lines& l, auto&, auto&) {
       std::string& best = l[bodyOf(l, "[best]")];
       // Swaps the id for the shard's other set, which is a valid id, so only working out the best
       // set again can tell. Replacing one character is enough because the ids of shard 1 are 1
       // and 2.
       best = (best[0] == '1' ? "2" : "1") + best.substr(1);
     },
     true, "16", "the best set is not the one the shard's set lines give (set "},
    {"BestIdEditedChecksumKept", "shard-000001.txt",
     [](Lines& l, auto&, auto&) {
       // The same edit as in BestIdEdited, but with the old checksum: here the refusal must name
       // the checksum, not the best set.
       std::string& best = l[bodyOf(l, "[best]")];
       best = (best[0] == '1' ? "2" : "1") + best.substr(1);
     },
     false, "checksum", "the checksum does not match the shard's contents (damaged or edited)"},
    {"SetLineMissingEndPresent", "shard-000001.txt",
     [](Lines& l, auto&, auto&) { l.erase(l.begin() + bodyOf(l, "[sets]")); }, false, "checksum",
     "the checksum does not match the shard's contents (damaged or edited)"},
    {"SetLineMissingChecksumRedone", "shard-000001.txt",
     [](Lines& l, auto&, auto&) { l.erase(l.begin() + bodyOf(l, "[sets]") + 1); }, true, "5",
     "the shard has 1 of its 2 set lines"},
    {"RecordLineMissingChecksumRedone", "shard-000001.txt",
     [](Lines& l, auto&, auto&) { l.erase(l.begin() + bodyOf(l, "[records]")); }, true, "12",
     "the shard has 5 record lines, not 6 (2 sets x 3 records)"},
    {"ResampleOutOfRange", "shard-000001.txt",
     [](Lines& l, auto&, auto&) {
       std::string& r = l[bodyOf(l, "[bootstrap]")];
       // 50 is the first number out of range, as 50 resamples are numbered 0 to 49.
       r = "50" + r.substr(r.find(','));
     },
     true, "18", "the resample '50' is not one of 0-49 (of --bootstrap 50)"},
    {"ResampleOfAnotherSet", "shard-000001.txt",
     [](Lines& l, auto&, auto&) {
       std::string& r = l[bodyOf(l, "[bootstrap]")];
       const std::size_t comma = r.find(',');
       // Replaces the second field only: "0,2,x" becomes "0,999,x". The line needs a third field,
       // since without a second comma substr would throw.
       r = r.substr(0, comma + 1) + "999" + r.substr(r.find(',', comma + 1));
     },
     true, "18", "set 999 is not a set of shard 1 (1-2)"},
    {"AnalysesInASweepThatKeepsNone", "shard-000001.txt",
     [](Lines& l, auto&, auto&) {
       l.insert(l.begin() + bodyOf(l, "[analyses]"), l[bodyOf(l, "[records]")]);
     },
     true, "15", "analysis lines in a sweep that keeps none"},
    {"CutShort", "shard-000001.txt", [](Lines& l, auto&, auto&) { l.resize(l.size() / 2); },
     false, "last", "the file does not end with 'end' (cut short?)"},
    // Shard 5 of a grid with three betas holds sets 13-15: past this sweep's 10.
    {"ShardOfAnotherGrid", "shard-000005.txt",
     [](Lines& l, const Lines& other, auto&) { l = other; }, false, "2",
     "the shard belongs to another sweep (another grid, view.v, input or option than OUT/sweep.manifest names)"},
    {"ShardOfAnotherDistance", "shard-000001.txt",
     [](Lines& l, auto&, const Lines& otherView) { l = otherView; }, false, "2",
     "the shard belongs to another sweep (another grid, view.v, input or option than OUT/sweep.manifest names)"},
};

// One sweep, and the shards of two others, made once for every row.
class DamagedShard : public ::testing::TestWithParam<DamageCase> {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<testing_support::ModelDir>();
    const std::string r = root_->path();
    testing_support::writeExampleModel(r + "/model", 72, 2, 3);
    testing_support::writeExampleModel(r + "/model-distance", 72, 2, 3);
    const std::string view = fileText(r + "/model-distance/view.v");
    std::string changed;
    for (const std::string& line : linesOf(view))
      changed += (line.rfind("Distance:", 0) == 0 ? std::string("Distance: 0.21") : line) + "\n";
    // If view.v had no Distance line, or already had this value, both models would be the same and
    // the ShardOfAnotherDistance row would put back an undamaged shard.
    ASSERT_NE(changed, view);
    root_->write(r + "/model-distance/view.v", changed);
    root_->write(r + "/grid.txt", kGrid);
    root_->write(r + "/grid-other.txt", "[Sweep]\nalpha: 1.5:3.5:0.5\nbeta: 0.3 0.6 0.9\n");
    for (const auto& [model, grid, out] :
         {std::tuple<const char*, const char*, const char*>{"model", "grid.txt", "out"},
          {"model", "grid-other.txt", "out-grid"},
          {"model-distance", "grid.txt", "out-distance"}}) {
      // Run without --keep-analyses, which AnalysesInASweepThatKeepsNone depends on; the 50
      // resamples are those the ResampleOutOfRange message names.
      const ProgramResult s = runQorstudy({"sweep", r + "/" + model, r + "/" + grid, "-o", r + "/" + out,
                                   "--bootstrap", "50", "--jobs", "2"});
      ASSERT_EQ(s.status, 0) << s.err;
    }
  }
  static void TearDownTestSuite() { root_.reset(); }

  static std::unique_ptr<testing_support::ModelDir> root_;
};

std::unique_ptr<testing_support::ModelDir> DamagedShard::root_;

// Damages one shard in a copy of the finished sweep, merges that copy, then checks the message and
// that OUT holds no table or temporary.
TEST_P(DamagedShard, IsRefusedNamingItsLineAndNothingIsMerged) {
  const DamageCase& c = GetParam();
  const std::string r = root_->path();
  const std::string out = r + "/" + c.name;
  // Each row works in its own copy, named after the row, so the damage never reaches the shared
  // sweep or another row.
  fs::copy(r + "/out", out, fs::copy_options::recursive);
  // The sweep in the set-up has already merged its tables. They have to go, or the check at the
  // end would find them and take them for output of the refused merge.
  for (const char* f : {"sets.csv", "sets-by-record.csv", "best.csv"}) fs::remove(out + "/" + f);
  const std::string shard = out + "/shards/" + c.shard;
  Lines lines = linesOf(fileText(shard));
  c.damage(lines, linesOf(fileText(r + "/out-grid/shards/" + c.shard)),
           linesOf(fileText(r + "/out-distance/shards/" + c.shard)));
  std::string text = joined(lines);
  if (c.redoChecksum) text = withChecksumRedone(text);
  root_->write(shard, text);

  const ProgramResult merge = runQorstudy({"sweep-merge", out});
  EXPECT_EQ(merge.status, 1) << merge.err;
  std::string line = c.line;
  if (line == "checksum") line = std::to_string(lines.size() - 1);
  if (line == "last") line = std::to_string(lines.size());
  std::string message = c.message;
  // The search starts from the beginning each time, so it ends only because the path put in does
  // not itself contain OUT.
  for (std::size_t at; (at = message.find("OUT")) != std::string::npos;) message.replace(at, 3, out);
  const std::string expected = "qorstudy sweep-merge: " + shard + ":" + line + ": " + message;
  // Only the start is compared, because some messages stop early: the one ending in "(set " is
  // followed by an id that depends on the computed numbers.
  EXPECT_EQ(merge.err.substr(0, expected.size()), expected) << merge.err;
  EXPECT_NE(merge.err.find("; remove it and run the sweep again to compute it anew\n"),
            std::string::npos)
      << merge.err;
  for (const char* f : {"sets.csv", "sets-by-record.csv", "best.csv"})
    EXPECT_FALSE(fs::exists(out + "/" + f)) << f << " written from a refused shard";
  // Looks at OUT itself, where the tables are written, and not inside shards. The lock's file is
  // let through because a sweep keeps it.
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().filename() != study::DirectoryLock::kFileName) {
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(SweepMerge, DamagedShard, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A sweep resumed over shards an earlier qorstudy wrote (without their sweep's digest
// and checksum) says what to do: compute them anew.
TEST(SweepMerge, OldShardsSayToComputeThemAnew) {
  testing_support::ModelDir root;
  const std::string r = root.path();
  testing_support::writeExampleModel(r + "/model", 72, 2, 3);
  root.write(r + "/grid.txt", kGrid);
  // Kept in a variable because the same command runs three times: OUT refuses a run whose options
  // differ from those it was started with.
  const std::vector<std::string> sweep = {"sweep", r + "/model", r + "/grid.txt", "-o",
                                          r + "/out", "--bootstrap", "20"};
  ASSERT_EQ(runQorstudy(sweep).status, 0);
  // Every shard is made old, so the refusal names shard 1 whatever order the directory is listed
  // in.
  for (const auto& e : fs::directory_iterator(r + "/out/shards")) {
    Lines lines = linesOf(fileText(e.path().string()));
    lines.erase(lines.end() - 2);                      // the checksum
    lines.erase(lines.begin() + 1, lines.begin() + 3);  // the sweep's digest, the objective
    root.write(e.path().string(), joined(lines));
  }
  const ProgramResult resumed = runQorstudy(sweep);
  EXPECT_EQ(resumed.status, 1);
  // Skips what the sweep prints before its error. If the error is not there, find gives npos and
  // substr throws, which fails the test.
  EXPECT_EQ(resumed.err.substr(resumed.err.find("qorstudy sweep: ")),
            "qorstudy sweep: " + r + "/out/shards/shard-000001.txt:2: written by an earlier "
            "qorstudy, without the digest of its sweep and its checksum, so it cannot be "
            "checked; remove " + r + "/out/shards and run the same sweep command again to "
            "compute the shards anew\n");
  // Follows the message's own advice to the letter: only the shards directory goes, the rest of
  // OUT stays, and the same command must then succeed.
  fs::remove_all(r + "/out/shards");
  const ProgramResult again = runQorstudy(sweep);
  EXPECT_EQ(again.status, 0) << again.err;
}

}  // namespace
