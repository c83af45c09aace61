// The divergences as imported: written beside the input file by an import and given
// back exactly (sign and units of the table), or the input line's own where the two no
// longer agree; a damaged divergences.csv is refused by file and line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "study/import/imported_divergences.h"
#include "study/messages.h"
#include "study/import/source_import.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"
#include "support/model_dir.h"

using testing_support::ModelDir;

namespace {

// 0.8464947379081277 radians is 48.500575862168496 degrees, which gives back
// 0.8464947379081278: only the stored value is exact.
constexpr double kRadian = 0.8464947379081277;

// One round trip: the table is imported into a directory, the directory may then be altered, and
// the records read back must hold these divergences.
struct DivergenceCase {
  const char* name;
  const char* table;
  study::Order order;
  study::AngleUnits units;
  // A change to input.txt after the import (from -> to), or none.
  const char* editFrom;
  // Replaces the first occurrence of editFrom. It is used only when editFrom is not empty.
  const char* editTo;
  bool dropFile;  // divergences.csv removed after the import
  // Youngest organ first, in the table's own sign and units as long as divergences.csv agrees with
  // the input line. One entry fewer than the record has organs.
  std::vector<std::vector<double>> divergences;  // per record, divergences[p]
  // What the record must report after reading. It can differ from the units of the import: a
  // radian table whose line was edited falls back to degrees.
  const char* units_;
  // Here "" is a demand that reading says nothing at all.
  const char* note;  // a part of the notes on reading, or ""
};

// Base-first rows come back reversed but not negated: 130, 140, 150 give 150, 140, 130, though
// input.txt holds -150, -140, -130. The fallback rows show the difference, with -140, -130 read
// from the line itself. In the shortened row the last organ is cut off, so the second angle has no
// organ after it and only the first, -0.25 radians in degrees, is left.
const DivergenceCase kCases[] = {
    {"BaseFirstDegreesAsMeasured", "plant,angle\nA,130\nA,140\nA,150\n",
     study::Order::BaseFirst, study::AngleUnits::Degrees, "", "", false,
     {{150, 140, 130}}, "degrees", ""},
    {"ApexFirstDegreesAsMeasured", "plant,angle\nA,130\nA,140\nA,150\n",
     study::Order::ApexFirst, study::AngleUnits::Degrees, "", "", false,
     {{130, 140, 150}}, "degrees", ""},
    {"RadiansExactly", "plant,angle\nA,0.8464947379081277\nA,2.4\n", study::Order::BaseFirst,
     study::AngleUnits::Radians, "", "", false, {{2.4, kRadian}}, "radians", ""},
    {"NegativeAndZero", "plant,angle\nA,-137.5\nA,0\nA,-0\n", study::Order::BaseFirst,
     study::AngleUnits::Degrees, "", "", false, {{-0.0, 0, -137.5}}, "degrees", ""},
    {"SplitPlantEachPart", "plant,angle\nA,130\nA,140\nA,NA\nA,150\nA,160\n",
     study::Order::BaseFirst, study::AngleUnits::Degrees, "", "", false,
     {{140, 130}, {160, 150}}, "degrees", ""},
    {"AgeColumnLeavesTheFirstOut", "plant,angle,age\nA,130,9\nA,140,5\nA,150,2\n",
     study::Order::BaseFirst, study::AngleUnits::Degrees, "", "", false, {{150, 140}}, "degrees",
     ""},
    // The line's own, degrees and in the model's sign, where the file is gone or
    // no longer makes the line.
    {"WithoutTheFileTheLinesOwn", "plant,angle\nA,130\nA,140\n", study::Order::BaseFirst,
     study::AngleUnits::Degrees, "", "", true, {{-140, -130}}, "degrees", ""},
    {"EditedValueTheLinesOwn", "plant,angle\nA,130\nA,140\n", study::Order::BaseFirst,
     study::AngleUnits::Degrees, "-130", "-131", false, {{-140, -131}}, "degrees",
     "divergences.csv: record 1: its divergences as imported no longer make its line 1 of"},
    {"ShortenedLineTheLinesOwn", "plant,angle\nA,0.5\nA,0.25\n", study::Order::BaseFirst,
     study::AngleUnits::Radians, " 2\n", "\n", false, {{-0.25 * 180.0 / M_PI}}, "degrees",
     "no longer make its line 1"},
};

class ImportedDivergences : public ::testing::TestWithParam<DivergenceCase> {};

TEST_P(ImportedDivergences, AreGivenBack) {
  const DivergenceCase& c = GetParam();
  ModelDir dir;
  dir.write("t.csv", c.table);
  study::SourceOptions options;
  options.order = c.order;
  options.units = c.units;
  std::vector<std::string> notes;
  // Captures notes by reference, so the one sink serves both the import and the reading, and notes
  // must outlive it.
  const study::Notes sink = [&](const std::string& n) { notes.push_back(n); };
  study::writeModelDirectory("d", study::importSources({"t.csv"}, options, sink), sink);
  if (*c.editFrom) {
    std::string input = dir.read("d/input.txt");
    const auto at = input.find(c.editFrom);
    // Without this stop, replace() would be called with npos and throw, hiding that the text to
    // edit was not in the file.
    ASSERT_NE(at, std::string::npos) << input;
    dir.write("d/input.txt", input.replace(at, std::string(c.editFrom).size(), c.editTo));
  }
  if (c.dropFile) std::remove("d/divergences.csv");
  // Drops what the import said. The row with an age column would otherwise fail its "" on the
  // import's own note about the organ without an age.
  notes.clear();
  const std::vector<study::StudyRecord> records = study::readDirectoryRecords("d", "input.txt", sink);
  // Sizes are asserted before indexing, here and for each record, as a shorter result would be
  // read past its end.
  ASSERT_EQ(records.size(), c.divergences.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i].divergences.size(), c.divergences[i].size()) << "record " << i + 1;
    for (std::size_t p = 0; p < c.divergences[i].size(); ++p) {
      // Exact equality on purpose: a tolerance would accept a radian value that had gone through
      // degrees and lost its last digit.
      EXPECT_EQ(records[i].divergences[p], c.divergences[i][p]) << "record " << i + 1 << " prim " << p;
      // -0.0 == 0.0 is true, so the sign of zero needs a check of its own.
      EXPECT_EQ(std::signbit(records[i].divergences[p]), std::signbit(c.divergences[i][p]));
    }
    EXPECT_EQ(records[i].divergenceUnits, c.units_);
    // The last organ has no older neighbour, so its divergence field is empty and only the units
    // follow: ",degrees".
    EXPECT_EQ(study::divergenceFields(records[i], static_cast<int>(records[i].prims.size()) - 1),
              std::string(",") + c.units_);
  }
  std::string said;
  for (const std::string& n : notes) said += n + "\n";
  if (*c.note)
    EXPECT_NE(said.find(c.note), std::string::npos) << said;
  else
    EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Import, ImportedDivergences, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test beside the parameterized ones; it guards the choice of kRadian, not the import.
TEST(ImportedDivergences, TheRadianRowIsOneThatDegreesDoNotGiveBack) {
  // Evaluated from left to right, to degrees and back. If the two were equal, the RadiansExactly
  // row would pass even when the stored value was ignored.
  EXPECT_NE(kRadian * 180.0 / M_PI * M_PI / 180.0, kRadian);
}

struct DamagedCase {
  const char* name;
  const char* content;
  // Must stand at the very start of the error text, file and line included.
  const char* message;
};

const DamagedCase kDamaged[] = {
    {"ForeignHeader", "record,prim,value,units\n", "d/divergences.csv:1: the header is not"},
    {"MissingField", "record,prim,divergence,units\n1,0,140\n", "d/divergences.csv:2: not 4 fields"},
    {"RecordNotInteger", "record,prim,divergence,units\n1.5,0,140,degrees\n",
     "d/divergences.csv:2: record \"1.5\" is not an integer"},
    {"RecordBeyondInt", "record,prim,divergence,units\n1e77,0,140,degrees\n",
     "d/divergences.csv:2: record \"1e77\" is not an integer"},
    {"PrimOutOfOrder", "record,prim,divergence,units\n1,1,140,degrees\n",
     "d/divergences.csv:2: prim \"1\" of record 1: 0 expected"},
    {"NotFinite", "record,prim,divergence,units\n1,0,nan,degrees\n",
     "d/divergences.csv:2: divergence \"nan\" is not a finite number"},
    {"UnknownUnits", "record,prim,divergence,units\n1,0,140,grad\n",
     "d/divergences.csv:2: units \"grad\": degrees or radians"},
    {"MixedUnits", "record,prim,divergence,units\n1,0,140,degrees\n1,1,2,radians\n",
     "d/divergences.csv:3: units radians of record 1, whose rows before are degrees"},
};

class DamagedDivergences : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedDivergences, AreRefusedByFileAndLine) {
  const DamagedCase& c = GetParam();
  ModelDir dir;
  std::filesystem::create_directory("d");
  // A well-formed input line, so that divergences.csv is the only file that can be refused.
  dir.write("d/input.txt", "1 0 -140 1 -130 2\n");
  dir.write("d/divergences.csv", c.content);
  try {
    study::readDirectoryRecords("d", "input.txt", {});
    // Reached only when nothing was thrown. An exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "not refused";
  } catch (const study::StudyError& e) {
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Import, DamagedDivergences, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
