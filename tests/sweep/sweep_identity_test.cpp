// A sweep's results are the plug-in's: for sampled sets of a grid over all six keys
// (every corner of the grid among them), the model directory is written with that
// set's view.v and run by `qorhost --batch` and `qorstudy measure`; the sweep's
// analyses.csv rows of that set give the plug-in's CSV file byte for byte, and
// measure's every column byte for byte (doubles in shortest round-trip text, so every
// double is the same, all 17 digits).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/model_dir.h"
#include "study/number_text.h"
#include "support/program.h"
#include "support/sweep_model.h"
#include "sweep/sweep_grid.h"

namespace {

using testing_support::linesOf;
using testing_support::ProgramResult;
using testing_support::runProgram;

const char* const kGrid =
    "[Sweep]\n"
    "alpha: 1.5 2.5\n"
    "Distance: 0.08 0.12\n"
    "RingPoints: 7 72\n"
    "MinPrims: 2 5\n"
    "beta: 0.2:0.9:0.35\n"
    "MaxPrims: -1 4 10\n";

std::string program(const std::string& name) { return testing_support::binaryDir() + "/" + name; }

ProgramResult run(const std::vector<std::string>& argv) {
  testing_support::ProgramOptions o;
  o.argv = argv;
  o.timeoutSeconds = 120;
  return runProgram(o);
}

using testing_support::fileText;

// view.v with the swept keys' lines replaced by the set's values.
std::string viewOf(const std::string& view, const sweep::SweepGrid& grid, std::size_t id) {
  std::map<std::string, std::string> values;
  const std::vector<double> v = grid.values(id);
  for (std::size_t i = 0; i < v.size(); ++i) values[grid.axes()[i].key] = study::numberText(v[i]);
  std::string out;
  for (const std::string& line : linesOf(view)) {
    const std::size_t colon = line.find(':');
    const std::string key = colon == std::string::npos ? "" : line.substr(0, colon);
    out += (values.count(key) ? key + ": " + values[key] : line) + "\n";
  }
  return out;
}

// The sets compared: every corner (first or last value of each key) and a few inside.
std::vector<std::size_t> sampledSets() {
  const sweep::SweepGrid grid = sweep::parseSweepGrid(kGrid, "grid", 1000);
  std::vector<std::size_t> ids;
  const std::size_t n = grid.axes().size();
  for (std::size_t corner = 0; corner < (std::size_t{1} << n); ++corner) {
    std::size_t id = 0;
    for (std::size_t a = 0; a < n; ++a) {
      const std::size_t size = grid.axes()[a].values.size();
      id = id * size + ((corner >> (n - 1 - a)) & 1 ? size - 1 : 0);
    }
    ids.push_back(id + 1);
  }
  for (const std::size_t inside : {2u, 41u, 77u, 113u}) ids.push_back(inside);
  return ids;
}

class SweepIdentity : public ::testing::TestWithParam<std::size_t> {
 protected:
  static void SetUpTestSuite() {
    root_ = new testing_support::ModelDir();
    // The bundled example on its first three records.
    const std::string dir = root_->path() + "/model";
    testing_support::writeExampleModel(dir, 0, 1, 3);
    root_->write("grid.txt", kGrid);
    const ProgramResult r =
        run({program("qorstudy"), "sweep", dir, root_->path() + "/grid.txt", "-o",
             root_->path() + "/out", "--keep-analyses", "--bootstrap", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The analyses.csv rows of each set, without the set column.
    for (const std::string& line : linesOf(root_->read("out/analyses.csv"))) {
      const std::size_t comma = line.find(',');
      if (line.rfind("set,", 0) == 0) continue;
      (*rows_)[std::stoull(line.substr(0, comma))].push_back(line.substr(comma + 1));
    }
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  static testing_support::ModelDir* root_;
  static std::map<std::size_t, std::vector<std::string>>* rows_;
};

testing_support::ModelDir* SweepIdentity::root_ = nullptr;
std::map<std::size_t, std::vector<std::string>>* SweepIdentity::rows_ =
    new std::map<std::size_t, std::vector<std::string>>;

// record,plant,prim,age,acting,min_inhib,max_inhib,actual_inhib,... as the plug-in's
// Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib line: the stream's default format and
// the trailing comma.
std::string pluginLine(const std::string& row) {
  std::vector<std::string> f;
  std::stringstream in(row);
  for (std::string field; std::getline(in, field, ',');) f.push_back(field);
  std::ostringstream out;
  out << f[0] << "," << f[2] << "," << f[4];
  for (int i : {5, 6, 7}) out << "," << std::strtod(f[i].c_str(), nullptr);
  out << ",\n";
  return out.str();
}

TEST_P(SweepIdentity, SetGivesThePluginsCsvAndMeasuresBytes) {
  ASSERT_NE(root_, nullptr);
  const std::size_t id = GetParam();
  const sweep::SweepGrid grid = sweep::parseSweepGrid(kGrid, "grid", 1000);
  const std::string dir = root_->path() + "/set-" + std::to_string(id);
  testing_support::writeExampleModel(dir, 0, 1, 3);
  root_->write(dir + "/view.v", viewOf(fileText(dir + "/view.v"), grid, id));
  const std::vector<std::string>& rows = (*rows_)[id];
  ASSERT_FALSE(rows.empty());

  const ProgramResult host = run({program("qorhost"), "--batch", "--quiet", dir});
  ASSERT_EQ(host.status, 0) << host.err;
  std::string expected = "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n";
  for (const std::string& row : rows) expected += pluginLine(row);
  EXPECT_EQ(fileText(dir + "/results.csv"), expected);

  const ProgramResult measure = run({program("qorstudy"), "measure", dir});
  ASSERT_EQ(measure.status, 0) << measure.err;
  const std::vector<std::string> measured = linesOf(measure.out);
  ASSERT_EQ(measured.size(), rows.size() + 1);
  // measure's lines end with the divergence as imported and its units, which the
  // sweep's analyses do not carry.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& line = measured[i + 1];
    ASSERT_EQ(rows[i], line.substr(0, line.rfind(',', line.rfind(',') - 1)))
        << "analysis " << i << " of set " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(SampledSets, SweepIdentity, ::testing::ValuesIn(sampledSets()),
                         [](const auto& info) { return "Set" + std::to_string(info.param); });

}  // namespace
