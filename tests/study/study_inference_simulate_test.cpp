// Stems grown from the field model: where they settle, their reproducibility, the
// tables they are written as (and that import reads back), and the command's errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "study/inference/likelihood.h"
#include "study/inference/simulate.h"
#include "study/import/long_table.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "study/import/record_import.h"
#include "study/measure/study_parameters.h"

namespace {

using study::inference::SimulatedPlant;
using study::inference::SimulationSettings;
using testing_support::ModelDir;
using testing_support::ProgramResult;

// Runs the built command as a separate process, so the tests see its real exit status and
// messages.
ProgramResult qorstudy(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::runProgram({argv, "", {}});
}

// Reads the parameters from the examples directory at each call, so a caller can change its copy
// without affecting another test.
study::StudyParameters example() { return study::readStudyParameters(QOR_EXAMPLES_DIR); }

// Each divergence of the long table, degrees, taken the short way round (the stems
// turn either way), after the first `skip` of each plant.
// The long table of `plants` as the import reads it.
std::vector<study::PlantSeries> readBack(const std::vector<SimulatedPlant>& plants) {
  // Goes through a real file and the import's own reader, so the tests that use this also check
  // that the written table can be parsed.
  ModelDir dir;
  dir.write("stems.csv", study::inference::stemsTableText(plants));
  const study::Notes quiet = [](const std::string&) {};
  return study::readLongTable(dir.path() + "/stems.csv", {}, quiet);
}

std::vector<double> foldedDivergences(const std::vector<SimulatedPlant>& plants, int skip) {
  std::vector<double> out;
  for (const study::PlantSeries& p : readBack(plants))
    for (std::size_t i = static_cast<std::size_t>(skip); i < p.rows.size(); ++i) {
      // The divergence is dereferenced unchecked, which relies on simulated tables giving one in
      // each row. A stem turning the other way shows 222.5 where its mirror image shows 137.5, and
      // the smaller of d and 360 - d makes both 137.5.
      const double d = *p.rows[i].divergence;
      out.push_back(std::min(d, 360.0 - d));
    }
  return out;
}

TEST(SimulatedStems, SettleNearTheGoldenAngleWithTheExampleParametersAndSmallT) {
  SimulationSettings s;
  s.plants = 20;
  s.organs = 60;
  s.temperature = 0.001;
  s.seed = 1;
  // The first 10 divergences of each plant are left out because the pattern is still settling
  // there.
  std::vector<double> d = foldedDivergences(study::inference::simulateStems(example(), s, 4), 10);
  // 60 organs have 59 divergences between them; less the 10 skipped, 49 remain for each of the 20
  // plants.
  ASSERT_EQ(d.size(), 20u * 49u);
  // nth_element puts just the middle value in its place, which is enough here. Of the 980 values
  // it picks the upper of the two middle ones, a difference that does not matter against a
  // tolerance of 5 degrees.
  std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
  const double median = d[d.size() / 2];
  std::printf("median divergence after the first 10: %.2f degrees\n", median);
  EXPECT_NEAR(median, 137.5, 5);
}

TEST(SimulatedStems, AreTheSameOnAnyNumberOfThreads) {
  SimulationSettings s;
  s.plants = 9;
  s.organs = 25;
  s.temperature = 0.05;
  // Lapse, permutations and the plastochron's spread are all above 0, so that each random part of
  // the simulation is in use when the thread counts are compared.
  s.lapse = 0.1;
  s.permutations = 0.1;
  s.plastochronSd = 0.2;
  s.seed = 77;
  const auto one = study::inference::simulateStems(example(), s, 1);
  const auto four = study::inference::simulateStems(example(), s, 4);
  EXPECT_EQ(study::inference::stemsTableText(one), study::inference::stemsTableText(four));
  EXPECT_EQ(study::inference::truthTableText(one, example(), s),
            study::inference::truthTableText(four, example(), s));
  // Another seed must change the table; without this check, output that ignored the random numbers
  // would pass the comparisons above. The plants in one were made before the change and still
  // belong to seed 77.
  s.seed = 78;
  EXPECT_NE(study::inference::stemsTableText(one),
            study::inference::stemsTableText(study::inference::simulateStems(example(), s, 1)));
}

// Import turns the table back into records whose organs lie where the simulation put
// them (the youngest turned to angle 0): the fit sees the simulated pattern.
TEST(SimulatedStems, ImportGivesBackTheSimulatedAngles) {
  SimulationSettings s;
  s.plants = 2;
  s.organs = 15;
  s.temperature = 0.02;
  s.seed = 3;
  const auto plants = study::inference::simulateStems(example(), s, 1);
  const study::Notes quiet = [](const std::string&) {};
  const auto records = study::makeRecords(readBack(plants), {}, quiet);
  ASSERT_EQ(records.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    const auto& organs = plants[p].organs;
    // n organs have n - 1 divergences between neighbours, here 14 for 15 organs.
    ASSERT_EQ(records[p].divergences.size(), organs.size() - 1);
    // Youngest first: divergence i runs from organ i to organ i + 1, in the plane's angle.
    double angle = 0;
    for (std::size_t i = 0; i < records[p].divergences.size(); ++i) {
      angle += records[p].divergences[i] / 360 * 3.1415 * 2;
      // The simulation lists its organs oldest first, the record youngest first. With 15 organs, i
      // = 0 compares organ 13 with the youngest, organ 14, and i = 13 ends at organ 0.
      const double expected = organs[organs.size() - 2 - i].angle - organs.back().angle;
      // The running angle is a sum that is not wrapped, so the two may differ by whole turns;
      // remainder takes those out and leaves the distance from the nearest one.
      EXPECT_NEAR(std::remainder(angle - expected, study::inference::kCircle), 0, 1e-9)
          << "plant " << p << " organ " << i;
    }
  }
}

TEST(SimulatedStems, PermutationsSwapPairsOfNeighboursInTheRecordedOrder) {
  SimulationSettings s;
  s.plants = 400;
  s.organs = 30;
  s.temperature = 0.01;
  s.permutations = 0.2;
  int swapped = 0, organs = 0;
  for (const SimulatedPlant& p : study::inference::simulateStems(example(), s, 2))
    for (std::size_t i = 0; i < p.organs.size(); ++i) {
      ++organs;
      const int moved = p.organs[i].truePosition - static_cast<int>(i);
      EXPECT_LE(std::abs(moved), 1);
      swapped += moved != 0;
    }
  // Pairs are met from the base and a swapped pair is passed over, so the expected swaps
  // of n organs are a(n) = P (1 + a(n - 2)) + (1 - P) a(n - 1): a share 2 a(n) / n of the
  // organs out of place, 0.324 for 30 organs (2P / (1 + P) = 0.333 on long stems), not
  // P = 0.2 (each organ moved alone) nor 2P = 0.4 (every pair tried). The share's
  // standard deviation over 12,000 organs is about 0.006.
  double a0 = 0, a1 = 0;
  for (int n = 2; n <= s.organs; ++n) {
    const double a2 = s.permutations * (1 + a0) + (1 - s.permutations) * a1;
    a0 = a1;
    a1 = a2;
  }
  EXPECT_NEAR(static_cast<double>(swapped) / organs, 2 * a1 / s.organs, 0.02);
}

TEST(SimulatedStems, TheLawAtZeroTemperaturePlacesEachOrganAtTheLeast) {
  SimulationSettings s;
  s.plants = 1;
  s.organs = 20;
  s.temperature = 0;
  const study::StudyParameters p = example();
  // A copy, because the vector returned by simulateStems ends with this statement. The loop below
  // starts at 1, since the first organ has no older one to place it.
  const auto plant = study::inference::simulateStems(p, s, 1)[0];
  // Every organ with older ones acting stands on a ring point.
  for (std::size_t i = 1; i < plant.organs.size(); ++i) {
    const double k = plant.organs[i].angle / 6.283 * p.analysis.ringPoints;
    EXPECT_NEAR(k, std::round(k), 1e-6) << "organ " << i;
  }
}

// err is a piece of text to be found anywhere in the error stream, not the whole message.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;
};

// The rows fix the exit statuses: 2 for a missing temperature, text that is not a number and fewer
// than 2 organs; 1 for a temperature or lapse out of range and an unknown parameter. The success
// message is expected on the error stream as well.
const CommandCase kCommands[] = {
    {"NoTemperature", {"--plants", "2", "--organs", "5"}, 2, "--temperature is needed"},
    {"NegativeTemperature", {"--plants", "2", "--organs", "5", "--temperature", "-1"}, 1,
     "--temperature must be a finite number at least 0"},
    {"LapseOfOne", {"--plants", "2", "--organs", "5", "--temperature", "0", "--lapse", "1"}, 1,
     "--lapse must lie in [0, 1)"},
    {"TextTemperature", {"--plants", "2", "--organs", "5", "--temperature", "warm"}, 2,
     "--temperature warm: not a finite number"},
    {"OneOrgan", {"--plants", "2", "--organs", "1", "--temperature", "0"}, 2, "--organs 1: at least 2"},
    {"UnknownKey", {"--plants", "2", "--organs", "5", "--temperature", "0", "--set", "gamma=1"}, 1,
     "gamma"},
    {"Done", {"--plants", "2", "--organs", "5", "--temperature", "0.1"}, 0, "simulated 2 plants"},
};

class SimulateCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SimulateCommand, ExitsAndSays) {
  const CommandCase& c = GetParam();
  ModelDir dir;
  std::vector<std::string> args = {"simulate", "-o", dir.path() + "/stems.csv"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProgramResult r = qorstudy(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // Both files must exist after success and neither after an error, so a refused command leaves no
  // partial output. The truth table's name is the output path with .truth.csv added.
  EXPECT_EQ(dir.exists("stems.csv"), c.status == 0);
  EXPECT_EQ(dir.exists("stems.csv.truth.csv"), c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Simulate, SimulateCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulateCommandOutput, IsTheLibrarysTablesAndImportReadsIt) {
  ModelDir dir;
  // The command runs with 3 jobs and the library below with 1 thread, so equal text also shows
  // that the job count has no effect. No parameter directory is given: the command's own defaults,
  // with alpha overridden, must match those of the examples directory.
  const ProgramResult r = qorstudy({"simulate", "-o", dir.path() + "/stems.csv", "--plants", "3",
                                    "--organs", "12", "--temperature", "0.02", "--seed", "5",
                                    "--set", "alpha=3", "--jobs", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  study::StudyParameters p = study::readStudyParameters(QOR_EXAMPLES_DIR, {{"alpha", "3"}});
  SimulationSettings s;
  s.plants = 3;
  s.organs = 12;
  s.temperature = 0.02;
  s.seed = 5;
  const auto plants = study::inference::simulateStems(p, s, 1);
  EXPECT_EQ(dir.read("stems.csv"), study::inference::stemsTableText(plants));
  EXPECT_EQ(dir.read("stems.csv.truth.csv"), study::inference::truthTableText(plants, p, s));
  // The import must count 3 plants of 12 organs as 36, although each plant's table holds one
  // divergence fewer than it has organs.
  const ProgramResult imported = qorstudy({"import", dir.path() + "/stems.csv", "-o", dir.path() + "/m"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.err.find("3 records, 36 organs"), std::string::npos) << imported.err;
}

}  // namespace
