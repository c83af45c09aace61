// The qorstudy program: its commands, options, messages and exit statuses, and the
// summary files of measure.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/model_dir.h"
#include "study/progress_bar.h"
#include "support/program.h"

using testing_support::ModelDir;
using testing_support::ProgramResult;

namespace {

// The figures expected below, such as 13 records, 309 organs and 244 analyses, are counts of this
// table, so a change to it means changing those numbers too.
const std::string kMeasured = std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv";

// Runs the built program with `args` after its own path and returns its status and both outputs.
// The tests leave `cwd` empty and use relative names such as d, which the program, ModelDir's read
// and a plain ifstream must all resolve to the same directory; a ModelDir therefore has to exist
// before the first call.
ProgramResult qorstudy(const std::vector<std::string>& args, const std::string& cwd = "") {
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::runProgram({argv, cwd, {}});
}

// One command line and what it must answer. The two texts are looked for anywhere in the output,
// and an empty one is found in any string, so "" means the stream is not checked, not that it must
// be silent.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;  // a part of standard output (or "")
  const char* err;  // a part of standard error (or "")
};

// The status expected for --set depends on the fault. A missing '=', an unknown key, an unreadable
// number, a RingPoints above the limit or a negative MinPrims gives 1; a value that reads well but
// is not finite, or a negative alpha or Distance, gives 2. A negative beta or a small ring is
// measured all the same, with status 0 and a warning.
const CommandCase kCommands[] = {
    {"Help", {"--help"}, 0, "import   measured tables", ""},
    {"NoCommand", {}, 2, "", "qorstudy: a command is needed"},
    {"UnknownCommand", {"refit"}, 2, "", "qorstudy: unknown command refit"},
    {"ImportHelp", {"import", "--help"}, 0, "--order base-first|apex-first", ""},
    {"MeasureHelp", {"measure", "--help"}, 0, "--shuffles K", ""},
    {"PlotHelp", {"plot", "--help"}, 0, "--record R --prim P", ""},
    {"ImportWithoutDirectory", {"import", "t.csv"}, 2, "", "-o DIR is needed"},
    {"ImportMissingTable", {"import", "none.csv", "-o", "d"}, 1, "", "none.csv: cannot be opened: No such file or directory"},
    {"MeasureUnknownOption", {"measure", ".", "--shufles", "3"}, 2, "", "unknown option --shufles"},
    {"MeasureWithoutDirectory", {"measure"}, 2, "", "one model directory is needed"},
    {"MeasureNotADirectory", {"measure", "nowhere"}, 1, "",
     "nowhere/view.v: cannot be read (is nowhere a model directory?)"},
    {"SeedWithoutShuffles", {"measure", "d", "--seed", "3"}, 2, "", "give --shuffles K too"},
    {"ZeroShuffles", {"measure", "d", "--shuffles", "0"}, 2, "", "--shuffles 0: from 1 to 1000000"},
    {"BadJobs", {"measure", "d", "--jobs", "x"}, 2, "", "--jobs x: not a whole number"},
    {"SetWithoutValue", {"measure", "d", "--set", "alpha"}, 1, "", "expected Key=Value"},
    {"SetUnknownKey", {"measure", "d", "--set", "gamma=2"}, 1, "",
     "--set gamma: not a parameter; the parameters are InFile, OutFile"},
    {"SetUnreadableValue", {"measure", "d", "--set", "RingPoints=many"}, 1, "",
     "d/view.v: RingPoints: 'many' is not an integer"},
    {"SetIntegerOutOfRange", {"measure", "d", "--set", "MaxPrims=3000000000"}, 1, "",
     "d/view.v: MaxPrims: '3000000000' is not an integer from -2147483648 to 2147483647"},
    {"HugeRingRefused", {"measure", "d", "--set", "RingPoints=10000001"}, 1, "",
     "RingPoints 10000001: the measures keep every ring point's inhibition"},
    {"HugeRingOfAProfileRefused",
     {"plot", "d", "--record", "1", "--prim", "0", "-o", "p.png", "--set", "RingPoints=2147483647"},
     1, "",
     "qorstudy plot: d/view.v: RingPoints 2147483647: the measures keep every ring point's "
     "inhibition (8 bytes per point and thread); at most 10000000\n"},
    {"NegativeMinPrimsRefused", {"measure", "d", "--set", "MinPrims=-1"}, 1, "",
     "MinPrims -1: below 0 the plug-in analyses positions past a record's end"},
    {"AlphaNaNRefused", {"measure", "d", "--set", "alpha=nan"}, 2, "",
     "qorstudy measure: --set alpha nan: not a finite number; the measures need a finite alpha\n"},
    {"DistanceNaNRefused", {"measure", "d", "--set", "Distance=nan"}, 2, "",
     "--set Distance nan: not a finite number"},
    {"AlphaInfiniteRefused", {"measure", "d", "--set", "alpha=inf"}, 2, "",
     "--set alpha inf: not a finite number"},
    {"BetaInfiniteRefused", {"measure", "d", "--set", "beta=-inf"}, 2, "",
     "--set beta -inf: not a finite number"},
    {"DrawingKeyNaNRefused", {"measure", "d", "--set", "ZoomRadius=nan"}, 2, "",
     "--set ZoomRadius nan: not a finite number"},
    {"NegativeAlphaRefused", {"measure", "d", "--set", "alpha=-0.5"}, 2, "",
     "--set alpha -0.5: negative: inhibition would grow with distance; use 0 or more"},
    {"NegativeDistanceRefused", {"measure", "d", "--set", "Distance=-1"}, 2, "",
     "--set Distance -1: negative: older organs would be placed inside the ring"},
    // Every command that takes --set refuses the same values the same way.
    {"FitRefusesNegativeAlpha", {"fit", "d", "-o", "f", "--set", "alpha=-1"}, 2, "",
     "qorstudy fit: --set alpha -1: negative: inhibition would grow with distance"},
    {"SimulateRefusesNegativeDistance",
     {"simulate", "-o", "s.csv", "--plants", "1", "--organs", "5", "--temperature", "0",
      "--set", "Distance=-1"},
     2, "", "qorstudy simulate: --set Distance -1: negative: older organs would be placed"},
    {"OrderRefusesNegativeAlpha", {"order", "d", "-o", "o", "--noise", "field", "--temperature",
      "0.01", "--set", "alpha=-1"}, 2, "", "qorstudy order: --set alpha -1: negative"},
    {"PlotRefusesNaNToo",
     {"plot", "d", "--record", "1", "--prim", "0", "-o", "p.png", "--set", "alpha=nan"}, 2, "",
     "qorstudy plot: --set alpha nan: not a finite number"},
    {"NegativeBetaWarned", {"measure", "d", "--set", "beta=-0.2"}, 0, "record,plant",
     "warning: beta -0.2 is negative: older organs inhibit more than younger ones\n"},
    {"SmallRingWarned", {"measure", "d", "--set", "RingPoints=12"}, 0, "record,plant",
     "warning: RingPoints 12: share_below moves in steps of 1/12 on a ring of fewer than 36 "
     "points\n"},
    {"NoRingPointWarned", {"measure", "d", "--set", "RingPoints=0"}, 0, "record,plant",
     "244 of 244 analyses are uninformative"},
    {"MinPrimsZeroTaken", {"measure", "d", "--set", "MinPrims=0"}, 0, "record,plant",
     "analyses are uninformative (nothing acts on the organ"},
    {"UnknownNull", {"measure", "d", "--null", "clock"}, 2, "",
     "--null clock: not a null; the nulls are position, shuffle and golden"},
    {"SeedWithThePositionNullOnly", {"measure", "d", "--null", "position", "--seed", "2"}, 2, "",
     "give --shuffles K too"},
    // How every command reads its options.
    {"ValueThatLooksLikeAnOption", {"measure", "d", "--set", "-x"}, 1, "", "expected Key=Value"},
    {"InlineValue", {"measure", "d", "--jobs=0"}, 2, "", "--jobs 0: from 1 to 4096"},
    {"FlagGivenAValue", {"fit", "d", "-o", "f", "--per-plant=yes"}, 2, "", "--per-plant takes no value"},
    {"OptionGivenTwice", {"measure", "d", "-o", "a.csv", "-o", "b.csv"}, 2, "", "-o is given twice"},
    {"RepeatableOptionTwice", {"measure", "d", "--null", "position", "--null", "golden"}, 0, "", ""},
    {"ValueMissingAtTheEnd", {"measure", "d", "--summary"}, 2, "", "--summary needs a value"},
    {"OptionOfAnotherCommand", {"order", "d", "--shuffles", "3"}, 2, "", "unknown option --shuffles"},
    {"NeedsAnotherOption", {"sweep", "d", "g", "-o", "o", "--dry-run"}, 2, "",
     "--dry-run is an option of --slurm"},
    {"HelpListsEveryDeclaredOption", {"fit", "--help"}, 0, "  --leave-one-out", ""},
    {"HelpOfASweepCommand", {"sweep-shard", "-h"}, 0, "Usage: qorstudy sweep-shard OUT ID", ""},
    {"HelpKeepsTheMethodsText", {"measure", "--help"}, 0, "q_...: Benjamini-Hochberg", ""},
    {"PositionalAfterOptions", {"measure", "--jobs", "1", "d", "extra"}, 2, "",
     "one model directory is needed"},
};

// Holds no state of its own: each case makes its directory in the test body, so a row can run
// alone or in any order.
class Command : public ::testing::TestWithParam<CommandCase> {};

// Every row starts from a freshly imported d, including the rows that never name it, so a row that
// does name it fails for the fault it is about and not for want of a model directory.
TEST_P(Command, AnswersAsItShould) {
  const CommandCase& c = GetParam();
  ModelDir dir;
  // An ASSERT, since without d the row's own command would give a misleading answer.
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  const ProgramResult r = qorstudy(c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

// The row's name goes unchanged into the test's name, as in
// StudyProgram/Command.AnswersAsItShould/Help. GoogleTest takes letters, digits and underscores
// there and refuses duplicates, so a new row needs a name of that form that no other row has.
INSTANTIATE_TEST_SUITE_P(StudyProgram, Command, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// Arguments are bytes: a path that is not UTF-8 reaches the file system as given.
TEST(StudyProgram, PathsThatAreNotUtf8KeepTheirBytes) {
  ModelDir dir;
  // The bytes ff and fe occur nowhere in UTF-8, and e9 would have to be followed by continuation
  // bytes, which '.' is not. A hex escape takes in every hex digit after it, so the character
  // following one must not be 0-9 or a-f.
  const std::string model = "d\xff\xfe", table = "m\xe9.csv";
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", model}).status, 0);
  const ProgramResult r = qorstudy({"measure", model, "-o", table, "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Looks the directory up by the same bytes from the test's own process, so a program that
  // replaced or re-encoded them would have made another name and fail here.
  EXPECT_TRUE(std::filesystem::is_regular_file(model + "/records.csv"));
  std::ifstream in(table);
  std::string header;
  std::getline(in, header);
  // rfind with position 0 can match at the start alone, so this reads "begins with"; the prefix
  // checks further down use the same form.
  EXPECT_EQ(header.rfind("record,plant,prim", 0), 0u) << header;
}

// Five imports into the same directory, each checked against what the ones before it left there,
// so the steps cannot be reordered.
TEST(StudyProgram, ImportMakesARunnableDirectory) {
  ModelDir dir;
  const ProgramResult r = qorstudy({"import", kMeasured, "-o", "d"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("import: 13 records, 309 organs written to d"), std::string::npos) << r.err;
  const std::string view = dir.read("d/view.v");
  // The line breaks on both sides make this match a whole line: "RingPoints: 3600" would not pass
  // for "RingPoints: 360".
  EXPECT_NE(view.find("\nInFile: input.txt\n"), std::string::npos);
  EXPECT_NE(view.find("\nOutFile: results.csv\n"), std::string::npos);
  EXPECT_NE(view.find("\nRingPoints: 360\n"), std::string::npos);
  EXPECT_TRUE(dir.exists("d/pal.map"));
  // A second import keeps the parameters the user may have edited.
  dir.write("d/view.v", view + "alpha: 3\n");
  const ProgramResult again = qorstudy({"import", kMeasured, "-o", "d"});
  EXPECT_NE(again.err.find("d/view.v: kept as it is"), std::string::npos) << again.err;
  // Compares the whole file, so an import that rewrote view.v with the same parameters in another
  // layout would fail as well.
  EXPECT_EQ(dir.read("d/view.v"), view + "alpha: 3\n");
  // The same records again replace nothing; other records replace the earlier ones.
  EXPECT_EQ(again.err.find("replaced"), std::string::npos) << again.err;
  dir.write("other.csv", "PlantID,angles\nA,130\nA,140\n");
  const ProgramResult other = qorstudy({"import", "other.csv", "-o", "d"});
  // The counts describe the files being replaced, not the new ones: input.txt held one line for
  // each of the 13 records, and records.csv one line more.
  EXPECT_NE(other.err.find("d/input.txt: replaced (it held 13 lines)"), std::string::npos)
      << other.err;
  EXPECT_NE(other.err.find("d/records.csv: replaced (it held 14 lines)"), std::string::npos)
      << other.err;
  // Puts the measured records back, so that the next import differs from this one in view.v alone.
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  // One that reads another input says so.
  dir.write("d/view.v", view + "InFile: old.txt\n");
  // `view` is the text saved after the first import, so the alpha line added above is gone again.
  // It already holds "InFile: input.txt"; the message names old.txt because the later of two lines
  // for one key counts.
  EXPECT_NE(qorstudy({"import", kMeasured, "-o", "d"}).err.find(
                "d/view.v: kept as it is; its InFile is \"old.txt\", not the input.txt written here"),
            std::string::npos);
}

TEST(StudyProgram, MeasureWritesTheMeasuresTheSummaryAndATable) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  const ProgramResult r =
      qorstudy({"measure", "d", "-o", "m.csv", "--summary", "s.csv", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream m(dir.read("m.csv"));
  std::string line;
  std::getline(m, line);
  // The header is compared whole, so adding, renaming or moving a column has to be done here too.
  // The cut made on the first row below relies on divergence and divergence_units being the last
  // two.
  EXPECT_EQ(line,
            "record,plant,prim,age,acting,min_inhib,max_inhib,actual_inhib,ratio,"
            "best_angle_deg,organ_angle_deg,deviation_deg,share_below,normalized,"
            "local_minima,minimum_rank,informative,divergence,divergence_units");
  // The row of record 1, prim 0, age 0, with 10 acting. Its last two fields are cut out by
  // counting back: "degrees" has 7 characters, so the comma before it is at size - 8, and a search
  // backwards from size - 9 stops at the comma before 141.1.
  std::getline(m, line);
  EXPECT_EQ(line.rfind("1,Col0_01,0,0,10,", 0), 0u) << line;
  // The youngest organ's divergence from the one below it, as stems.csv gives it.
  EXPECT_EQ(line.substr(line.rfind(',', line.size() - 9)), ",141.1,degrees") << line;
  EXPECT_NE(line.back(), ',');
  const std::string summary = dir.read("s.csv");
  EXPECT_EQ(summary.rfind("record,plant,analyses,median_abs_deviation_deg,within_20_deg,"
                          "median_share_below,median_ratio,informative,circular_mean_deg,"
                          "resultant_length,p_vtest\n1,Col0_01,13,", 0),
            0u)
      << summary;
  // Record 6 is plant Col0_05: records and plants are numbered apart, because the 13 records come
  // from 12 plants.
  EXPECT_NE(summary.find("\n6,Col0_05,4,"), std::string::npos);
  // The pooled row comes under "all" in both name columns, and its 244 is the sum over the
  // records.
  EXPECT_NE(summary.find("\nall,all,244,"), std::string::npos);
  EXPECT_NE(r.err.find("record  plant    analyses  median |dev| deg"), std::string::npos)
      << r.err;
  // The same measures on standard output, and with another number of threads.
  const ProgramResult out = qorstudy({"measure", "d", "--jobs", "7"});
  // The first run used 2 threads and wrote to a file, this one 7 and standard output; the bytes
  // must be equal, so neither the order in which threads finish nor the destination may show in
  // the rows.
  EXPECT_EQ(out.out, dir.read("m.csv"));
  // With the measures on standard output, the table and the verdict line that a run with -o prints
  // on standard error are left out.
  EXPECT_EQ(out.err, "");
}

TEST(StudyProgram, SetOverridesAsAnEditedViewFileWould) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  // Neither value is the one import gives (alpha 2.5, RingPoints 360), so an ignored --set cannot
  // go unnoticed.
  const ProgramResult set = qorstudy({"measure", "d", "--set", "alpha=1.5", "--set", "RingPoints=72"});
  ASSERT_EQ(set.status, 0) << set.err;
  // The lines are appended below the ones import wrote, and it is the later line of a key that
  // takes effect.
  dir.write("d/view.v", dir.read("d/view.v") + "alpha: 1.5\nRingPoints: 72\n");
  EXPECT_EQ(qorstudy({"measure", "d"}).out, set.out);
  // view.v now says 1.5 and 72, so this output differs only if --set wins over the file. It also
  // shows that the two equal outputs above do not come from parameters that change nothing.
  EXPECT_NE(qorstudy({"measure", "d", "--set", "alpha=2.5", "--set", "RingPoints=360"}).out,
            set.out);
}

TEST(StudyProgram, NullModelAddsItsColumns) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  const ProgramResult r =
      qorstudy({"measure", "d", "-o", "m.csv", "--summary", "s.csv", "--shuffles", "19", "--seed", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = dir.read("s.csv");
  // The null's seven columns follow the eleven of a plain summary, whose names and order stay as
  // they are without --shuffles.
  EXPECT_EQ(summary.rfind("record,plant,analyses,median_abs_deviation_deg,within_20_deg,"
                          "median_share_below,median_ratio,informative,circular_mean_deg,"
                          "resultant_length,p_vtest,shuffle_statistic,null_share_below_low,"
                          "null_share_below_high,p_shuffle,p_shuffle_se,shuffle_ties,q_shuffle\n",
                          0),
            0u)
      << summary;
  // The stems together sit nearer their least inhibition than any of their 19 shuffles:
  // p = 1/20, its standard error sqrt(0.05 x 0.95 / 19), no tie, no q for the pooled row.
  EXPECT_NE(summary.find(",0.05,0.05,0,\n"), std::string::npos) << summary;
  EXPECT_NE(r.err.find("p_shuffle"), std::string::npos);
  // The error after ± is the p_shuffle_se of the pooled row: 0.05 x 0.95 / 19 = 0.0025, whose root
  // is 0.05. With 19 shuffles it happens to equal p itself.
  EXPECT_NE(r.err.find("better than shuffled order (p = 0.05 ± 0.05)"), std::string::npos)
      << r.err;
  // Same seed, but one thread instead of the default number: the shuffles must follow from the
  // seed, not from which thread draws them.
  ASSERT_EQ(qorstudy({"measure", "d", "-o", "m.csv", "--summary", "t.csv", "--shuffles", "19",
                      "--seed", "5", "--jobs", "1"}).status, 0);
  EXPECT_EQ(dir.read("t.csv"), summary);
}

// A refused value in view.v is no command-line error: status 1, naming the file.
TEST(StudyProgram, RefusesANonFiniteValueOfViewV) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  dir.write("d/view.v", dir.read("d/view.v") + "alpha: nan\n");
  const ProgramResult r = qorstudy({"measure", "d"});
  EXPECT_EQ(r.status, 1);
  // The whole of standard error is compared, so no progress or second message may come with the
  // refusal. The same value given by --set is named as "--set alpha nan" and ends with status 2.
  EXPECT_EQ(r.err,
            "qorstudy measure: d/view.v: alpha nan: not a finite number; the measures need a "
            "finite alpha\n");
  // The refusal comes before any output, so a reader of standard output never gets a header
  // without rows.
  EXPECT_EQ(r.out, "");
}

// The verdict line names every null run, its pooled p and the parameters.
TEST(StudyProgram, VerdictLineFollowsTheSummary) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  const ProgramResult r = qorstudy({"measure", "d", "-o", "m.csv", "--null", "position", "--null",
                                    "golden", "--null", "shuffle", "--shuffles", "19"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The text ends in a line feed at size - 1. Searching backwards from size - 2 passes over it and
  // finds the one that ends the line before; if there is none, npos + 1 is 0 and the whole text is
  // taken.
  const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
  // The p of this null is left open, as is the clock's below; the shuffle's is fixed, being the
  // least that 19 shuffles can give, 1/20.
  EXPECT_EQ(last.rfind("12 plants (13 records), 244 informative organs: better than random placement (p = ", 0),
            0u)
      << last;
  EXPECT_NE(last.find("; better than shuffled order (p = 0.05 ± 0.05); "), std::string::npos)
      << last;
  EXPECT_NE(last.find("137.5° clock (p = "), std::string::npos) << last;
  // These are the values in effect, here those of the view.v that import wrote, as no --set is
  // given.
  EXPECT_NE(last.find("; alpha 2.5, beta 0.4, Distance 0.12, RingPoints 360, MinPrims 5, "
                      "MaxPrims 10\n"),
            std::string::npos)
      << last;
}

}  // namespace

namespace {

// Calls the formatting function directly with a given elapsed time, so the result does not depend
// on a clock or a terminal.
TEST(StudyProgram, ProgressLineShowsTheShareCountsAndTimeLeft) {
  // 5 of 20 in 2 seconds: a quarter fills 5 of the bar's 20 cells, the rate is 5 / 2 = 2.5/s, and
  // the 15 left take 15 / 2.5 = 6 seconds.
  EXPECT_EQ(study::progressLine("measure", "records", 5, 20, 2.0),
            "measure  [#####               ]  25%  5/20 records  2.5/s  ETA 0:06");
  // 1500 in 3600 seconds is 0.41667/s, shown to three significant digits; the other half takes
  // another 3600 seconds, which brings in the hours field. Counts get a comma between thousands.
  EXPECT_EQ(study::progressLine("null model", "shuffles", 1500, 3000, 3600.0),
            "null model  [##########          ]  50%  1,500/3,000 shuffles  0.417/s  ETA 1:00:00");
  // At the end the time left is dropped and the rate is that of the whole run, 20 / 9 = 2.22/s.
  // The percentage is padded to three digits, so the text after it does not shift.
  EXPECT_EQ(study::progressLine("measure", "records", 20, 20, 9.0),
            "measure  [####################] 100%  20/20 records  2.22/s");
}

}  // namespace
