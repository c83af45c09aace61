// qorstudy fit: recovery of the parameters of simulated stems, its intervals, warnings
// and exit statuses, the model comparison, the bootstrap, and the same numbers on any
// number of threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <fstream>
#include <map>
#include <sstream>

#include "study/inference/clock_model.h"
#include "study/inference/fit.h"
#include "study/inference/model_comparison.h"
#include "study/inference/placement_law.h"
#include "support/lines.h"
#include "support/model_dir.h"
#include "study/number_text.h"
#include "support/program.h"
#include "study/measure/study_run.h"

namespace {

using testing_support::ModelDir;
using testing_support::ProgramResult;

// Puts the program's path in front of args and runs the built binary, so these tests see what a
// user sees: the exit status, the err text and the files left in the folder.
ProgramResult qorstudy(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::runProgram({argv, "", {}, 120});
}

// A CSV with a header as rows of named fields, keyed by the first column.
std::map<std::string, std::map<std::string, std::string>> csvRows(const std::string& text) {
  // Splits on every comma with no regard to quotes, so it suits only tables whose fields hold no
  // comma. Two rows with the same first field end up as one, the later values replacing the
  // earlier.
  const std::vector<std::string> lines = testing_support::linesOf(text);
  std::vector<std::string> header;
  std::map<std::string, std::map<std::string, std::string>> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream in(lines[i]);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    // getline yields nothing after a final comma: "a,b," gives a and b only. The empty last field
    // is added here so that a row ending in a blank column still has as many fields as the header.
    if (!lines[i].empty() && lines[i].back() == ',') fields.push_back("");
    if (i == 0) {
      header = fields;
      continue;
    }
    // The bound on the fields also covers blank lines: they have none, so fields[0] is not touched
    // and no row is made. Fields beyond the header's width are dropped.
    for (std::size_t k = 0; k < fields.size() && k < header.size(); ++k)
      out[fields[0]][header[k]] = fields[k];
  }
  return out;
}

// The text must hold a number, as the parse result is dereferenced without a check. A column name
// absent from the table reads as "" from the maps, so fields that may be blank are compared as
// text instead.
double number(const std::string& s) { return *study::parseNumber(s); }

// Stems simulated with the bundled example's geometry and imported: DIR/m.
void simulatedStudy(const ModelDir& dir, const std::vector<std::string>& settings) {
  std::vector<std::string> args = {"simulate", "-o", dir.path() + "/stems.csv"};
  args.insert(args.end(), settings.begin(), settings.end());
  // A size the caller did not name is filled in, 8 plants or 30 organs, so no flag is given twice.
  // The counts expected in the tests below rest on these two defaults.
  for (const char* size : {"--plants", "--organs"})
    if (std::find(settings.begin(), settings.end(), size) == settings.end())
      args.insert(args.end(), {size, size == std::string("--plants") ? "8" : "30"});
  // ASSERT needs a function returning void, and on failure it leaves only this helper: the calling
  // test goes on to its next line.
  ProgramResult r = qorstudy(args);
  ASSERT_EQ(r.status, 0) << r.err;
  r = qorstudy({"import", dir.path() + "/stems.csv", "-o", dir.path() + "/m"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// Holding the three geometry parameters at the values the stems were simulated with leaves
// temperature and lapse free, which is why the field model counts 2 parameters in the tests that
// use this list.
const std::vector<std::string> kGeometryHeld = {"--fix", "alpha=2.5", "--fix", "beta=0.4",
                                                "--fix", "Distance=0.12"};

// The folder out is made inside dir, so one imported study can be fitted several times, each run
// writing its own tables beside the others.
std::vector<std::string> fitArgs(const ModelDir& dir, std::vector<std::string> extra,
                                 const std::string& out = "fit") {
  std::vector<std::string> args = {"fit", dir.path() + "/m", "-o", dir.path() + "/" + out};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(FieldFit, RecoversTemperatureAndLapseWithIntervalsThatCoverThem) {
  ModelDir dir;
  simulatedStudy(dir, {"--temperature", "0.02", "--lapse", "0.1", "--seed", "2"});
  const ProgramResult r = qorstudy(fitArgs(dir, kGeometryHeld));
  ASSERT_EQ(r.status, 0) << r.err;
  auto fit = csvRows(dir.read("fit/fit.csv"));
  // Held parameters have rows too: three held and two free make five.
  ASSERT_EQ(fit.size(), 5u);
  for (const char* held : {"alpha", "beta", "Distance"}) {
    EXPECT_EQ(fit[held]["fixed"], "1");
    EXPECT_EQ(fit[held]["profile_low"], "");
  }
  // Compared exactly, not within a tolerance: a held value must pass through the fit and the table
  // unchanged.
  EXPECT_EQ(number(fit["alpha"]["estimate"]), 2.5);
  const double t = number(fit["temperature"]["estimate"]);
  EXPECT_NEAR(t, 0.02, 0.006);
  // The interval has to contain two different points, the simulated 0.02 here and the estimate t
  // in the two checks that follow. An interval shifted off its own estimate could still cover the
  // truth.
  EXPECT_LT(number(fit["temperature"]["profile_low"]), 0.02);
  EXPECT_GT(number(fit["temperature"]["profile_high"]), 0.02);
  EXPECT_LT(number(fit["temperature"]["profile_low"]), t);
  EXPECT_GT(number(fit["temperature"]["profile_high"]), t);
  EXPECT_NEAR(number(fit["lapse"]["estimate"]), 0.1, 0.06);
  EXPECT_LT(number(fit["lapse"]["profile_low"]), 0.1);
  EXPECT_GT(number(fit["lapse"]["profile_high"]), 0.1);
  // No --bootstrap was given, so its columns stay blank even for a free parameter.
  EXPECT_EQ(fit["lapse"]["bootstrap_low"], "");
  EXPECT_NE(r.err.find("the data favour the field model"), std::string::npos) << r.err;
  // 8 plants with 25 counted organs each make 200. The other 5 of each stem's 30 appear in neither
  // number of this message.
  EXPECT_NE(r.err.find("organs: 200 used, 0 left out"), std::string::npos) << r.err;
}

// alpha = 0 makes every ring flat. Warm stems with a lapse have a negative log L
// even at the truth, so if flat rings were simply left out, log L would rise to 0
// there and the search, free to reach alpha = 0, would end on it with no organ left.
TEST(FieldFit, CannotWinByFlatteningEveryRing) {
  ModelDir dir;
  simulatedStudy(dir, {"--temperature", "0.1", "--lapse", "0.2", "--seed", "2"});
  const study::Notes quiet = [](const std::string&) {};
  const study::StudyData data = study::loadStudy(dir.path() + "/m", {}, quiet);
  study::inference::FieldLikelihood likelihood(data.records, data.parameters);
  // The five values stand in the order alpha, beta, Distance, temperature, lapse, and only alpha
  // differs from the simulated truth.
  const study::inference::LikelihoodValue flat = likelihood.evaluate({0, 0.4, 0.12, 0.1, 0.2});
  EXPECT_EQ(flat.used, 0);
  EXPECT_EQ(flat.uninformative, 200);
  // Each uninformative organ is charged the uniform density on the circle, log(1 / 2 pi) = -1.838,
  // so 200 of them cost -367.6. This charge is what keeps a flat ring from being free.
  EXPECT_DOUBLE_EQ(flat.objective, -200 * std::log(2 * M_PI));
  const study::inference::LikelihoodValue truth = likelihood.evaluate({2.5, 0.4, 0.12, 0.1, 0.2});
  // These two checks show that the case is a real trap: by log L the flat rings beat the truth, by
  // the objective they lose to it. Without the first, the search below could pass without ever
  // being tempted.
  ASSERT_LT(truth.logLikelihood, flat.logLikelihood) << "a case where flattening would pay";
  ASSERT_GT(truth.objective, flat.objective);
  study::inference::FitSettings s;
  // nullopt marks alpha as the one free parameter; the other four are held at the truth, so only
  // flattening the rings could tempt the search.
  s.fixed = {std::nullopt, 0.4, 0.12, 0.1, 0.2};
  // From alpha 0.3 the search's first steps reach the bound alpha = 0 (log L has a
  // local maximum near 0.23 here, and its largest near 3).
  const study::inference::FitResult fit =
      study::inference::refitField(likelihood, s, {0.3, 0.4, 0.12, 0.1, 0.2});
  EXPECT_GT(fit.best.alpha, 0.1);
  // The search may end on a local maximum, so the result is compared with its starting point and
  // not with the truth.
  EXPECT_GE(fit.value.objective, likelihood.evaluate({0.3, 0.4, 0.12, 0.1, 0.2}).objective);
  EXPECT_EQ(fit.value.used, 200);
  EXPECT_EQ(fit.value.uninformative, 0);
}

TEST(FieldFit, ModelTableScoresTheSameOrgansAndUniformIsItsFormula) {
  ModelDir dir;
  simulatedStudy(dir, {"--temperature", "0.02", "--lapse", "0.1", "--seed", "2"});
  ASSERT_EQ(qorstudy(fitArgs(dir, kGeometryHeld)).status, 0);
  const std::string text = dir.read("fit/models.csv");
  EXPECT_EQ(testing_support::linesOf(text)[0], "model,log_likelihood,parameters,aic,delta_aic,organs");
  auto models = csvRows(text);
  ASSERT_EQ(models.size(), 3u);
  // Log likelihoods, and so AICs, can be compared only when every model scores the same organs.
  for (const char* m : {"uniform", "clock", "field"}) EXPECT_EQ(models[m]["organs"], "200");
  // The uniform model gives each organ the density 1 / (2 pi) and has nothing to fit: 200 organs
  // give -367.6, whatever the stems look like.
  EXPECT_DOUBLE_EQ(number(models["uniform"]["log_likelihood"]), -200 * std::log(2 * M_PI));
  EXPECT_EQ(models["uniform"]["parameters"], "0");
  EXPECT_EQ(models["clock"]["parameters"], "10");  // kappa, its lapse and 8 signs
  EXPECT_EQ(models["field"]["parameters"], "2");
  // delta_aic is the distance from the lowest AIC in the table, so the winning model has 0.
  EXPECT_EQ(models["field"]["delta_aic"], "0");
  for (auto& [name, row] : models)
    EXPECT_DOUBLE_EQ(number(row["aic"]),
                     2 * number(row["parameters"]) - 2 * number(row["log_likelihood"]))
        << name;
}

// Stems that turn by a fixed 137.5 degrees with noise and no field behind them.
TEST(FieldFit, TheClockWinsOnClockStems) {
  ModelDir dir;
  std::string table = "PlantID,angles,Internodes\n";
  // The standard fixes this engine's output but not that of its distributions, so the uniform
  // draws are made by hand. The shift by 11 keeps 53 bits, as many as a double holds, and the
  // added half keeps the result above 0, where the logarithm below would fail.
  std::mt19937_64 random(5);
  auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1.0p-53; };
  for (int p = 0; p < 8; ++p)
    for (int i = 0; i < 30; ++i) {
      // Normal noise of 18 degrees (Box-Muller), about a von Mises of kappa 10.
      const double noise = 18 * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
      // Odd plants turn the other way, 360 - 137.5 = 222.5, so the clock needs a sign for each
      // plant. Adding 360 before fmod keeps a large negative noise from giving a negative angle:
      // 137.5 - 140 becomes 357.5.
      const double d = std::fmod((p % 2 ? 222.5 : 137.5) + noise + 360, 360);
      table += "p" + std::to_string(p) + "," + study::numberText(d) + ",\n";
    }
  dir.write("stems.csv", table);
  ASSERT_EQ(qorstudy({"import", dir.path() + "/stems.csv", "-o", dir.path() + "/m"}).status, 0);
  // The exit status is not checked, only the verdict and the table, which must name the same
  // winner.
  const ProgramResult r = qorstudy(fitArgs(dir, kGeometryHeld));
  EXPECT_NE(r.err.find("the data favour the clock model"), std::string::npos) << r.err;
  auto models = csvRows(dir.read("fit/models.csv"));
  EXPECT_EQ(models["clock"]["delta_aic"], "0");
}

TEST(FieldFit, SameFilesOnAnyNumberOfThreads) {
  ModelDir dir;
  simulatedStudy(dir, {"--temperature", "0.03", "--lapse", "0.05", "--seed", "9", "--plants", "4",
                       "--organs", "20"});
  const std::vector<std::string> held = {"--fix", "beta=0.4", "--fix", "Distance=0.12",
                                         "--bootstrap", "6"};
  std::vector<std::string> one = held, four = held;
  one.insert(one.end(), {"--jobs", "1"});
  four.insert(four.end(), {"--jobs", "4"});
  const ProgramResult a = qorstudy(fitArgs(dir, one, "one"));
  const ProgramResult b = qorstudy(fitArgs(dir, four, "four"));
  // The statuses are compared with each other, not with 0: a fit that ends with warnings is fine
  // here as long as both runs end alike.
  ASSERT_EQ(a.status, b.status) << a.err << b.err;
  EXPECT_EQ(dir.read("one/fit.csv"), dir.read("four/fit.csv"));
  EXPECT_EQ(dir.read("one/models.csv"), dir.read("four/models.csv"));
  auto fit = csvRows(dir.read("one/fit.csv"));
  for (const char* p : {"alpha", "temperature", "lapse"}) {
    // Only free parameters get a bootstrap interval. With 6 replicates it is too coarse to test
    // against the truth, so only its presence and the order of its ends are checked; beta is held
    // and stays blank.
    EXPECT_NE(fit[p]["bootstrap_low"], "") << p;
    EXPECT_LE(number(fit[p]["bootstrap_low"]), number(fit[p]["bootstrap_high"])) << p;
  }
  EXPECT_EQ(fit["beta"]["bootstrap_low"], "");
}

TEST(FieldFit, PerPlantAndLeaveOneOutTablesAddUpAndDoNotDependOnThreads) {
  ModelDir dir;
  simulatedStudy(dir, {"--temperature", "0.02", "--lapse", "0.1", "--seed", "2", "--plants", "5"});
  std::vector<std::string> one = kGeometryHeld, three = kGeometryHeld;
  // Both lists get the same options in one place, so the two runs differ in --jobs alone.
  for (auto* v : {&one, &three}) v->insert(v->end(), {"--per-plant", "--leave-one-out"});
  one.insert(one.end(), {"--jobs", "1"});
  three.insert(three.end(), {"--jobs", "3"});
  ASSERT_EQ(qorstudy(fitArgs(dir, one, "one")).status, 0);
  ASSERT_EQ(qorstudy(fitArgs(dir, three, "three")).status, 0);
  EXPECT_EQ(dir.read("one/per_plant.csv"), dir.read("three/per_plant.csv"));
  EXPECT_EQ(dir.read("one/leave_one_out.csv"), dir.read("three/leave_one_out.csv"));

  auto plants = csvRows(dir.read("one/per_plant.csv"));
  ASSERT_EQ(plants.size(), 5u);
  for (auto& [name, row] : plants) {
    EXPECT_EQ(row["organs"], "25") << name;
    EXPECT_EQ(row["alpha"], "2.5") << name;  // held
    EXPECT_EQ(row["converged"], "1") << name;
  }
  auto loo = csvRows(dir.read("one/leave_one_out.csv"));
  // Five plants and the row "all", which the loop must pass over or the sums would count every
  // plant twice.
  ASSERT_EQ(loo.size(), 6u);
  double field = 0, clock = 0;
  for (auto& [name, row] : loo)
    if (name != "all") {
      field += number(row["field_log_likelihood"]);
      clock += number(row["clock_log_likelihood"]);
      // Scored with parameters fitted without it: no better than its own fit.
      EXPECT_LE(number(row["field_log_likelihood"]), number(plants[name]["log_likelihood"]) + 1e-9)
          << name;
    }
  // The row "all" is the sum over the plants left out in turn; the tolerance allows for rounding
  // in the written numbers and in the order of adding.
  EXPECT_NEAR(number(loo["all"]["field_log_likelihood"]), field, 1e-9);
  EXPECT_NEAR(number(loo["all"]["clock_log_likelihood"]), clock, 1e-9);
  EXPECT_EQ(loo["all"]["organs"], "125");
  EXPECT_GT(field, clock);  // field stems: the field predicts the plant left out better
}

// Two groups of four plants each: the second group's stems simulated with `secondT`.
struct GroupCase {
  const char* name;
  const char* secondT;
  bool differ;  // p below 1e-4; otherwise above 0.001
};

// The first group is always simulated with temperature 0.02, so the first case repeats it and the
// second makes it four times as warm.
const GroupCase kGroups[] = {
    {"SameParameters", "0.02", false},
    {"OtherTemperature", "0.08", true},
};

class GroupComparison : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupComparison, TestsSharedAgainstSeparateParameters) {
  const GroupCase& c = GetParam();
  ModelDir dir;
  const std::string a = dir.path() + "/a.csv", b = dir.path() + "/b.csv";
  ASSERT_EQ(qorstudy({"simulate", "-o", a, "--plants", "4", "--organs", "30", "--temperature",
                      "0.02", "--lapse", "0.1", "--seed", "1"}).status, 0);
  // Another seed than the first group's: with equal parameters the groups are still different
  // draws, not copies of each other.
  ASSERT_EQ(qorstudy({"simulate", "-o", b, "--plants", "4", "--organs", "30", "--temperature",
                      c.secondT, "--lapse", "0.1", "--seed", "2"}).status, 0);
  std::string table = dir.read("a.csv");
  const std::vector<std::string> second = testing_support::linesOf(dir.read("b.csv"));
  // Starts at 1 to leave out the second header. The first five characters of each row give way to
  // "other", which keeps the second group's plants apart from the first's and marks them for the
  // genotype column below.
  for (std::size_t i = 1; i < second.size(); ++i)
    if (!second[i].empty()) table += "other" + second[i].substr(5) + "\n";
  dir.write("stems.csv", table);
  ASSERT_EQ(qorstudy({"import", dir.path() + "/stems.csv", "-o", dir.path() + "/m"}).status, 0);
  // The group column is added to the records after the import: the line starting with "record" is
  // the header and gets the column's name, rows containing "other" get B, the rest A.
  std::string records;
  for (const std::string& line : testing_support::linesOf(dir.read("m/records.csv")))
    if (!line.empty())
      records += line + "," +
                 (line.rfind("record", 0) == 0 ? "genotype"
                                               : line.find("other") != std::string::npos ? "B" : "A") +
                 "\n";
  dir.write("m/records.csv", records);
  std::vector<std::string> extra = kGeometryHeld;
  extra.insert(extra.end(), {"--group", "genotype"});
  const ProgramResult r = qorstudy(fitArgs(dir, extra));
  ASSERT_EQ(r.status, 0) << r.err;
  auto groups = csvRows(dir.read("fit/groups.csv"));
  // One row for A, one for B and one for the fit shared by both; the shared fit scores all 200
  // organs, each group its own 100.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups["A"]["organs"], "100");
  EXPECT_EQ(groups["shared"]["organs"], "200");
  const std::size_t at = r.err.find("groups: shared against separate parameters: likelihood ratio ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::size_t p = r.err.find(", p ", at);
  // Separate fits have 2 x 2 free parameters (temperature and lapse for each group) and the shared
  // fit has 2, so the ratio has 4 - 2 = 2 degrees of freedom.
  ASSERT_NE(r.err.find("df 2", at), std::string::npos) << r.err;
  // Skips the four characters of ", p "; stod then stops by itself at the first character that is
  // not part of the number.
  const double pValue = std::stod(r.err.substr(p + 4));
  // With equal parameters p falls nearly evenly between 0 and 1, so the test can ask only that it
  // is not tiny.
  if (c.differ) EXPECT_LT(pValue, 1e-4) << r.err;
  else EXPECT_GT(pValue, 1e-3) << r.err;
  const ProgramResult missing = qorstudy(fitArgs(dir, {"--group", "soil"}, "none"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no column soil for --group"), std::string::npos) << missing.err;
}

// The case names become test name suffixes, so they must be unique within the list and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fit, GroupComparison, ::testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

// Stems on which the first search stops a little short of the maximum (Distance on
// its bound 0): a profile finds a higher log L, and the search starts again from that
// point, so the estimate's log L is above the first search's (-102.4772088693) and no
// "stopped short" warning is left.
TEST(FieldFitRestart, StartsAgainFromAProfilesHigherPoint) {
  ModelDir dir;
  // The log L quoted above belongs to exactly these stems. Changing the seed, a parameter or the
  // helper's default of 30 organs gives other data, and the number has to be found anew.
  simulatedStudy(dir, {"--plants", "12", "--set", "alpha=3.4", "--set", "beta=0.58", "--set",
                       "Distance=0.05", "--temperature", "0.005", "--lapse", "0.05", "--seed",
                       "109"});
  const ProgramResult r = qorstudy(fitArgs(dir, {"--jobs", "2"}));
  EXPECT_NE(r.err.find("started again"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("stopped short"), std::string::npos) << r.err;
  // The margin of 1e-6 asks for a real gain over the first search, not a difference in rounding.
  EXPECT_GT(number(csvRows(dir.read("fit/models.csv"))["field"]["log_likelihood"]),
            -102.4772088693 + 1e-6);
}

struct WarningCase {
  const char* name;
  std::vector<std::string> simulate;
  std::vector<std::string> fix;
  // Must follow "warning: " directly in the err text, so it starts with the parameter's name.
  const char* warning;
  const char* parameter;  // whose on_bound is 1, or ""
};

const WarningCase kWarnings[] = {
    // No lapse in the stems: its estimate lies on 0 and its interval reaches it.
    {"LapseOnItsBound", {"--temperature", "0.02", "--seed", "4"}, {},
     "lapse: the estimate 0 lies on the search's bound", "lapse"},
    // With the field drowned by a temperature of 100, the lapse changes nothing.
    {"FlatProfile", {"--temperature", "0.02", "--seed", "4"}, {"--fix", "temperature=100"},
     "lapse: the profile is flat", ""},
};

class FitWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(FitWarnings, AreSaidAndMakeTheStatusThree) {
  const WarningCase& c = GetParam();
  ModelDir dir;
  simulatedStudy(dir, c.simulate);
  std::vector<std::string> extra = kGeometryHeld;
  // Appended to the held geometry: in FlatProfile temperature is held as well, which leaves lapse
  // as the only free parameter.
  extra.insert(extra.end(), c.fix.begin(), c.fix.end());
  const ProgramResult r = qorstudy(fitArgs(dir, extra));
  // Status 3 is not a refusal: the tables are still written, as the read of fit.csv below relies
  // on.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find(std::string("warning: ") + c.warning), std::string::npos) << r.err;
  // Tests the first character, which is the terminator for "", so a case without a parameter skips
  // the check.
  if (*c.parameter) {
    EXPECT_EQ(csvRows(dir.read("fit/fit.csv"))[c.parameter]["on_bound"], "1");
  }
}

INSTANTIATE_TEST_SUITE_P(Fit, FitWarnings, ::testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.name); });

struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // after "fit DIR -o OUT"
  int status;
  const char* err;
};

// Status 2 goes with an option refused as written, such as an unknown --fix name or a text that is
// no number. Status 1 goes with one that can be read but is then turned down: lapse=1 is a number
// outside its range, and gamma=2 is a well-formed --set.
const CommandCase kCommands[] = {
    {"UnknownParameter", {"--fix", "gamma=1"}, 2,
     "--fix gamma=1: gamma is none of alpha, beta, Distance, temperature, lapse"},
    {"NotANumber", {"--fix", "alpha=high"}, 2, "--fix alpha=high: not a finite number"},
    {"NoEquals", {"--fix", "alpha"}, 2, "alpha"},
    {"OutsideItsBounds", {"--fix", "lapse=1"}, 1, "lapse 1: outside [0, 0.99]"},
    {"NoBootstrapReplicate", {"--bootstrap", "0"}, 2, "--bootstrap 0: at least 1"},
    {"UnknownKey", {"--set", "gamma=2"}, 1, "gamma"},
};

class FitCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FitCommand, RefusesWithAMessage) {
  const CommandCase& c = GetParam();
  ModelDir dir;
  // Both sizes are given, so the helper adds neither, and the stems stay small: no case gets as
  // far as a finished fit.
  simulatedStudy(dir, {"--temperature", "0.02", "--organs", "8", "--plants", "2"});
  const ProgramResult r = qorstudy(fitArgs(dir, c.args));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // A refused command must leave no table that could be taken for a result.
  EXPECT_FALSE(dir.exists("fit/fit.csv"));
}

INSTANTIATE_TEST_SUITE_P(Fit, FitCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitCommandLine, NeedsADirectoryAndAnOutputFolder) {
  ModelDir dir;
  EXPECT_EQ(qorstudy({"fit"}).status, 2);
  EXPECT_EQ(qorstudy({"fit", dir.path()}).status, 2);
  // This command line is complete, so the failure is status 1 instead of 2, and the message must
  // name the file it could not find in the folder.
  const ProgramResult missing = qorstudy({"fit", dir.path() + "/none", "-o", dir.path() + "/o"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("view.v"), std::string::npos) << missing.err;
}

// The clock's likelihood for one plant by hand: von Mises about +137.5 degrees.
TEST(ClockModel, MatchesTheVonMisesDensityAndPicksEachPlantsSign) {
  // The rounded 3.1415 is needed: M_PI would move g by about 7e-5 radians, and the deviations
  // below would no longer agree to 1e-12.
  const double g = 137.5 / 360 * 3.1415 * 2;
  // The second value is the plant's index. The third is how often the term counts: the last one
  // has 2, which is why 0.0 stands twice in the list of deviations below.
  const std::vector<study::inference::ClockTerm> terms = {
      {g + 0.1, 0, 1}, {g - 0.2, 0, 1}, {-g + 0.05, 1, 1}, {-g, 1, 2}};
  std::vector<int> sign;
  const double kappa = 8, lapse = 0.1;
  const double l = study::inference::clockLogLikelihood(terms, kappa, lapse, &sign);
  // Plant 0 lies near +g and plant 1 near -g. With the sign -1 the deviation of -g + 0.05 is 0.05,
  // not a distance from +g.
  EXPECT_EQ(sign, (std::vector<int>{1, -1}));
  const double i0 = std::cyl_bessel_i(0.0, kappa);
  double expected = 0;
  for (double d : {0.1, -0.2, 0.05, 0.0, 0.0})
    expected += std::log((1 - lapse) * std::exp(kappa * std::cos(d)) / (2 * M_PI * i0) +
                         lapse / (2 * M_PI));
  EXPECT_NEAR(l, expected, 1e-12);
  const study::inference::ClockFit fit = study::inference::fitClock(terms);
  // The fit is free to choose kappa and lapse, so it can do no worse than the hand-picked 8 and
  // 0.1. Its 4 parameters are these two and one sign for each of the two plants.
  EXPECT_GE(fit.logLikelihood, l);
  EXPECT_EQ(fit.parameters, 4);
}

TEST(ModelComparison, SaysWhichModelWinsAndWhenTheGapIsSmall) {
  // The arguments are the organs, then log L and parameter count of the clock, then of the field.
  // AIC is 2 x 150 + 2 x 10 = 320 for the clock and 2 x 140 + 2 x 5 = 290 for the field, a gap of
  // 30.
  auto rows = study::inference::compareModels(100, -150, 10, -140, 5);
  EXPECT_EQ(study::inference::verdictLine(rows),
            "the data favour the field model (delta AIC 30.0 to the clock model)");
  // Now the counts are equal and the AICs are 291 and 290: the field still wins, but a gap of 1 is
  // under 2 and the line must say so.
  rows = study::inference::compareModels(100, -140.5, 5, -140, 5);
  EXPECT_EQ(study::inference::verdictLine(rows),
            "the data favour the field model (delta AIC 1.0 to the clock model; below 2, no "
            "clear preference)");
}

}  // namespace
