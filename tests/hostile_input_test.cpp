// Hostile input files: whatever the input file holds, the step cycle reaches its end,
// and every analysis line on standard output has its record in the CSV file.
//
// Most cases are stated as an equivalence: the hostile input gives exactly the CSV
// file and standard output of a plain input that shows what is kept of it.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "model.h"
#include "model_dir.h"

using testing_support::CoutCapture;
using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

using Overrides = std::map<std::string, std::string>;

bool ended(const MyModel& m) { return m.curPrim == 0 && m.inFile.eof(); }

struct ModelRun {
  std::string csv;
  std::string out;
  bool ended = false;
  bool invariantHeld = true;  // curPrim is 0 exactly when no record is loaded
};

// Steps a model on `input` until the input is done, or `maxSteps` steps.
ModelRun runModel(const std::string& input, const Overrides& overrides, long long maxSteps) {
  ModelDir dir;
  dir.writeModel(input, overrides);
  ModelRun r;
  CoutCapture out;
  ErrCapture err;
  {
    MyModel m(nullptr);
    for (long long i = 0; i < maxSteps && !ended(m); ++i) {
      m.step();
      if ((m.curPrim == 0) != m.prims.empty()) r.invariantHeld = false;
    }
    r.ended = ended(m);
  }
  r.csv = dir.read("out.csv");
  r.out = out.text();
  return r;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every analysis line (six values, then ActualInhib / MinInhib) has its result record
// (the six values and a trailing comma) in the CSV file, in the same order.
void expectEveryLineHasItsRecord(const ModelRun& r) {
  std::vector<std::string> records = linesOf(r.csv);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib");
  records.erase(records.begin());
  std::vector<std::string> analyses;
  for (const std::string& line : linesOf(r.out)) {
    if (line.rfind("Error: Prim-", 0) == 0) continue;
    analyses.push_back(line.substr(0, line.rfind(',') + 1));
  }
  EXPECT_EQ(records, analyses);
  EXPECT_TRUE(r.csv.empty() || r.csv.back() == '\n') << "no record is cut short";
}

// A record of `primordia` primordia with ages 0, 1, 2, ...
std::string recordOf(int primordia) {
  std::string line = "7 0";
  for (int i = 1; i < primordia; ++i) line += " 137.5 " + std::to_string(i);
  return line;
}

struct KeptCase {
  std::string name;
  std::string input;
  std::string kept;  // a plain input with the same results
  Overrides overrides = {};
  Overrides keptOverrides = {};
};

// Each input follows a record with id 5, whose id a line without a readable id keeps;
// MinPrims 0 analyses records of a single primordium too.
const std::string kBefore = "5 0 137.5 1\n";

std::vector<KeptCase> keptCases() {
  std::vector<KeptCase> cases = {
      // A token that is not a number ends its record there.
      {"letter as id keeps the previous id", "x 0 137.5 1\n", "5 0\n"},
      {"letter as first age", "7 x 137.5 1\n", "7 0\n"},
      {"letter as divergence", "7 0 137.5 1 x 2 137.5 3\n", "7 0 137.5 1\n"},
      {"letter as age keeps its primordium at age 0", "7 0 137.5 1 137.5 y 137.5 3\n",
       "7 0 137.5 1 137.5 0\n"},
      {"letters glued to a number", "7 0 137.5 1abc 137.5 2\n", "7 0 137.5 1\n"},
      {"letter after the last age", "7 0 137.5 1 137.5 2 z\n", "7 0 137.5 1 137.5 2\n"},
      {"letters only", "abc def\n", "5 0\n"},
      // Numbers out of range end the record as a letter does, and keep no value.
      {"1e400 as the last age", "7 0 137.5 1e400\n", "7 0 137.5 0\n"},
      {"1e-400 underflows to 0 and the record goes on", "7 0 137.5 1e-400 137.5 2\n",
       "7 0 137.5 0 137.5 2\n"},
      {"id out of range keeps the previous id", "99999999999 0 137.5 1\n", "5 0\n"},
      {"id 1e400 reads as 1, then the age fails", "1e400 0 137.5 1\n", "1 0\n"},
      // NUL is neither a blank nor a number.
      {"NUL after an age", std::string("7 0 137.5 1\0 137.5 2\n", 21), "7 0 137.5 1\n"},
      {"NUL bytes only", std::string("\0\0\0\n", 4), "5 0\n"},
      {"NUL before the id", std::string("\0 7 0 137.5 1\n", 14), "5 0\n"},
      // A carriage return is a blank.
      {"CRLF line ends", "7 0 137.5 1 137.5 2\r\n8 0 137.5 1\r\n",
       "7 0 137.5 1 137.5 2\n8 0 137.5 1\n"},
      {"CRLF after a divergence: a primordium of age 0", "7 3 137.5\r\n", "7 3 137.5 \n"},
      {"lone carriage return between tokens", "7 0\r137.5 1\n", "7 0 137.5 1\n"},
      // Ten megabytes without a newline are one line, read whole.
      {"10 MB of letters", std::string(10 << 20, 'x'), "5 0"},
      {"10 MB of digits: an id out of range", std::string(10 << 20, '7'), "5 0"},
      {"10 MB of blanks after an age", "7 0" + std::string(10 << 20, ' '), "7 0"},
      // Extreme windows give the results of the largest sensible ones.
      {"MaxPrims 2147483647 takes the whole rest of the record", recordOf(8) + "\n",
       recordOf(8) + "\n", {{"MaxPrims", "2147483647"}}, {{"MaxPrims", "7"}}},
      {"MinPrims 2147483647 drops every record", recordOf(8) + "\n", recordOf(8) + "\n",
       {{"MinPrims", "2147483647"}}, {{"MinPrims", "8"}}},
  };
  // Not-a-number, infinity and out-of-range values in every place a real number goes.
  for (const std::string t : {"nan", "inf", "-inf", "infinity", "NaN", "1e400", "-1e400"}) {
    cases.push_back({"'" + t + "' as first age", "7 " + t + " 137.5 1\n", "7 0\n"});
    cases.push_back({"'" + t + "' as divergence", "7 0 137.5 1 " + t + " 2 137.5 3\n",
                     "7 0 137.5 1\n"});
    cases.push_back({"'" + t + "' as age", "7 0 137.5 1 137.5 " + t + " 137.5 3\n",
                     "7 0 137.5 1 137.5 0\n"});
  }
  return cases;
}

TEST(HostileInput, WhatIsKeptOfABadLine) {
  for (const KeptCase& c : keptCases()) {
    SCOPED_TRACE(c.name);
    Overrides overrides = {{"MinPrims", "0"}};
    Overrides keptOverrides = overrides;
    for (const auto& [k, v] : c.overrides) overrides[k] = v;
    for (const auto& [k, v] : c.keptOverrides) keptOverrides[k] = v;
    const long long cap = 10 * static_cast<long long>(c.input.size()) + 100;
    const ModelRun hostile = runModel(kBefore + c.input, overrides, cap);
    const ModelRun plain = runModel(kBefore + c.kept, keptOverrides, cap);
    EXPECT_TRUE(hostile.ended) << "the input was not used up in " << cap << " steps";
    EXPECT_TRUE(hostile.invariantHeld);
    EXPECT_EQ(hostile.csv, plain.csv);
    EXPECT_EQ(hostile.out, plain.out);
    expectEveryLineHasItsRecord(hostile);
  }
}

// An age whose extraction fails is 0, whatever the stream stored for it.
TEST(HostileInput, AFailedAgeIsZero) {
  for (const std::string t : {"x", "nan", "inf", "1e400", "-1e400"}) {
    SCOPED_TRACE(t);
    ModelDir dir;
    dir.writeModel("7 " + t + " 137.5 1\n7 3 137.5 " + t + " 137.5 5\n");
    CoutCapture out;
    MyModel m(nullptr);
    ASSERT_TRUE(m.readRecord());
    ASSERT_EQ(m.prims.size(), 1u);
    EXPECT_EQ(m.prims[0]->age, 0.0);
    m.prims.clear();
    ASSERT_TRUE(m.readRecord());
    ASSERT_EQ(m.prims.size(), 2u);
    EXPECT_EQ(m.prims[1]->age, 0.0);
    EXPECT_EQ(out.text(), "Error: Prim-1, age-0, previous age-3\n");
  }
}

// Random bytes, with and without newlines: the run ends, and each record is whole.
TEST(HostileInput, RandomBinaryIsReadToTheEnd) {
  std::mt19937 random(20240611);
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    std::string bytes(16384, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    if (n % 2 == 1)  // digits, blanks and newlines, so that some records are read
      for (char& b : bytes) b = "0123456789 .-e\n"[static_cast<unsigned char>(b) % 15];
    const ModelRun r = runModel(bytes, {{"MinPrims", n < 2 ? "-3" : "0"}, {"DebugLevel", "2"}},
                           10 * static_cast<long long>(bytes.size()) + 100);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.invariantHeld);
    std::vector<std::string> records = linesOf(r.csv);
    ASSERT_FALSE(records.empty());
    if (n % 2 == 1) {
      EXPECT_GT(records.size(), 100u) << "lines of numbers make records";
    }
    for (size_t i = 1; i < records.size(); ++i) {
      EXPECT_EQ(std::count(records[i].begin(), records[i].end(), ','), 6) << records[i];
      EXPECT_EQ(records[i].back(), ',') << records[i];
    }
  }
}

// A line of a million primordia is one record, read whole; its first analyses are
// those of a record that holds only the primordia its windows reach.
TEST(HostileInput, AMillionPrimordiaInOneLine) {
  const std::string line = recordOf(1000000);
  ModelDir dir;
  dir.writeModel(line + "\n");
  CoutCapture out;
  {
    MyModel m(nullptr);
    for (int i = 0; i < 3; ++i) m.step();
    ASSERT_EQ(m.prims.size(), 1000000u);
    EXPECT_EQ(m.prims.back()->age, 999999.0);
    EXPECT_EQ(m.curPrim, 3);
  }
  const ModelRun plain = runModel(recordOf(9) + "\n", {}, 3);
  EXPECT_EQ(dir.read("out.csv"), plain.csv);
  EXPECT_EQ(out.text(), plain.out);
}

}  // namespace
