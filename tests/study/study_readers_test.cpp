// The field's other files, read as `qorstudy import` reads them: sequence files, wide
// tables, azimuths, the spiral's direction, angles outside the turn, spreadsheets and
// the plants' groups. Each row gives the exact records, records.csv and notes, or the
// exact refusal.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "study/import/record_import.h"
#include "study/import/source_import.h"
#include "support/model_dir.h"

using namespace std::string_literals;
using study::SourceOptions;
using testing_support::ModelDir;

namespace {

// A row is either an import or a refusal. An import fills input, records and notes and leaves
// error empty; a refusal gives error and leaves the other three as "".
struct ReaderCase {
  const char* name;
  // Pairs of name and content. The order counts: records are numbered through the files in turn,
  // so swapping two files would change the numbers in records.csv and in the notes.
  std::vector<std::pair<std::string, std::string>> files;  // imported in this order
  // Changes a default SourceOptions in place, so a row states just the settings it is about.
  std::function<void(SourceOptions&)> options;
  // A line is the record's number, then organ numbers with the angle between each pair: "1 0 -140
  // 1 -137 2" is record 1 with organs 0, 1 and 2, counted from the apex. Two angles thus make
  // three organs.
  const char* input;    // inputFileText of the records ("" when refused)
  // first_row and last_row are line numbers in the source file, header and comments counted. The
  // group column appears only in the rows that ask for groups.
  const char* records;  // records.csv
  const char* notes;    // every note, each ending in a newline
  // The default lets the rows that import leave this last member out.
  const char* error = "";  // the refusal, whole
};

const auto kDefaults = [](SourceOptions&) {};

// Listings run from the base unless ApexFirst is set, so they are turned round and the signs
// change: "137.5 140 135" becomes -135, -140, -137.5. A missing angle cuts the plant: in "130 NA
// 141 139" organs 3 and 4 form one record and 0 to 2 the next. Azimuths belong to organs, so five
// of them give five organs, and 300 to 77.5 is 77.5 - 300 + 360 = 137.5. A plant is flipped when
// more than half its angles exceed 180; one of two is not enough. The zipped spreadsheets need the
// s suffix, as their bytes include zeros.
const ReaderCase kCases[] = {
    {"SequenceFileWithCommentsHeaderBlankLinesAndTrailingBlanks",
     {{"s.txt", "# wild type, bench 3\n1 VARIABLE\nVARIABLE 1 : REAL\n\n137.5 140 135  \n"
                "130 NA 141 139\n"}},
     kDefaults, "1 0 -135 1 -140 2 -137.5 3\n2 3 -130 4\n3 0 -139 1 -141 2\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:5,5,5,4\n2,s.txt:6,6,6,2\n"
     "3,s.txt:6,6,6,3\n",
     "s.txt:6: plant \"s.txt:6\": missing angle, the plant is split: the organs before it are "
     "record 2; the organs after it are record 3\n"},
    {"SequenceFileOfIntegersWithTabsAndTrailingComment",
     {{"s.seq", "  # indented comment\nVARIABLE 1 : INT\n137\t138\t136 # stem 1\r\n"}},
     kDefaults, "1 0 -136 1 -138 2 -137 3\n", "record,plant,first_row,last_row,organs\n1,s.seq:3,3,3,4\n",
     ""},
    {"SequenceFileApexFirst", {{"s.txt", "130 140 150\n"}},
     [](SourceOptions& o) { o.order = study::Order::ApexFirst; }, "1 0 130 1 140 2 150 3\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,4\n", ""},
    {"SequenceWordRefused", {{"s.txt", "137 140\n137 abc\n"}}, kDefaults, "", "", "",
     "s.txt:2: value 2, \"abc\", is not a number"},
    {"SequenceDecimalCommaRefusedWithAHint", {{"s.txt", "137,5 140\n"}},
     [](SourceOptions& o) { o.format = study::SourceFormat::Sequences; }, "", "", "",
     "s.txt:1: value 1, \"137,5\", is not a number (a comma: is this a CSV table? a sequence "
     "file separates its values by blanks)"},
    {"SequenceFileOfHeadersOnlyRefused", {{"s.txt", "# nothing yet\n2 VARIABLES\n"}}, kDefaults,
     "", "", "", "s.txt: no sequence (every line is blank, a comment or a header)"},
    {"MissingApexAnglesAreOneLine", {{"s.txt", "137 140 NA NA NA NA\n"}}, kDefaults,
     "1 0 -140 1 -137 2\n", "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,3\n",
     "s.txt:1: 4 apex organs of plant \"s.txt:1\" have no angle: left out\n"},
    {"MissingBaseAnglesOfAnApexFirstListing", {{"s.txt", "137 140 NA\n"}},
     [](SourceOptions& o) { o.order = study::Order::ApexFirst; }, "1 0 137 1 140 2\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,3\n",
     "s.txt:1: 1 base organ of plant \"s.txt:1\" has no angle: left out\n"},
    {"AzimuthsWrapThroughZero", {{"s.txt", "300 77.5 215 352.5 130\n"}},
     [](SourceOptions& o) { o.azimuths = true; }, "1 0 -137.5 1 -137.5 2 -137.5 3 -137.5 4\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,5\n", ""},
    {"AzimuthsInALongTable", {{"t.csv", "PlantID,angles\nA,350\nA,127.5\nA,265\n"}},
     [](SourceOptions& o) { o.azimuths = true; }, "1 0 -137.5 1 -137.5 2\n",
     "record,plant,first_row,last_row,organs\n1,A,3,4,3\n", ""},
    {"MissingAzimuthLeavesItsOrganAlone", {{"s.txt", "0 137.5 NA 52.5 190\n"}},
     [](SourceOptions& o) { o.azimuths = true; }, "1 3 -137.5 4\n2 0 -137.5 1\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,2\n2,s.txt:1,1,1,2\n",
     "s.txt:1: plant \"s.txt:1\": missing angle, the plant is split: the organs before it are "
     "record 1; the organs after it are no record (a lone organ)\n"
     "s.txt:1: plant \"s.txt:1\": missing angle, the plant is split: the organs before it are "
     "no record (a lone organ); the organs after it are record 2\n"},
    {"ReversedPlantIsFlipped", {{"s.txt", "222.5 220 225 137.5\n137.5 140\n"}}, kDefaults,
     "1 0 -222.5 1 -135 2 -140 3 -137.5 4\n2 0 -140 1 -137.5 2\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,5\n2,s.txt:2,2,2,3\n",
     "s.txt:1: plant \"s.txt:1\": 3 of 4 divergences exceed 180 degrees: measured going round the "
     "other way, each divergence d read as 360 - d (--direction keep takes them as they are)\n"},
    {"ReversedPlantIsKept", {{"s.txt", "222.5 220 225 137.5\n"}},
     [](SourceOptions& o) { o.direction = study::Direction::Keep; },
     "1 0 -137.5 1 -225 2 -220 3 -222.5 4\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,5\n", ""},
    {"HalfAboveHalfIsNoFlip", {{"s.txt", "222.5 137.5\n"}}, kDefaults, "1 0 -137.5 1 -222.5 2\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,3\n", ""},
    {"OutOfRangeValuesAreWrappedAndNamed", {{"s.txt", "500 -222.5 137.5 360\n"}}, kDefaults,
     "1 0 0 1 -137.5 2 -137.5 3 -140 4\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,5\n",
     "s.txt:1: plant \"s.txt:1\": angle 500 is outside [0, 360) degrees: read as 140\n"
     "s.txt:1: plant \"s.txt:1\": angle -222.5 is outside [0, 360) degrees: read as 137.5\n"
     "s.txt:1: plant \"s.txt:1\": angle 360 is outside [0, 360) degrees: read as 0\n"},
    {"OutOfRangeValueRefusedWhenStrict", {{"s.txt", "137.5 140\n137.5 500\n"}},
     [](SourceOptions& o) { o.strict = true; }, "", "", "",
     "s.txt:2: plant \"s.txt:2\": angle 500 is outside [0, 360) degrees (--strict)"},
    {"RadiansOutsideTheirTurn", {{"s.txt", "2.4 -3.883185307179586 2.39\n"}},
     [](SourceOptions& o) { o.units = study::AngleUnits::Radians; },
     "1 0 -136.93691303626676 1 -137.5098708313976 2 -137.50987083139756 3\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,4\n",
     "s.txt:1: plant \"s.txt:1\": angle -3.883185307179586 is outside [0, 2 pi) radians: read "
     "as 2.4000000000000004\n"},
    {"ManyValuesOutsideAreCountedAfterTen",
     {{"s.txt", "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12\n"}},
     [](SourceOptions& o) { o.direction = study::Direction::Keep; },
     "1 0 -348 1 -349 2 -350 3 -351 4 -352 5 -353 6 -354 7 -355 8 -356 9 -357 10 -358 11 -359 12\n",
     "record,plant,first_row,last_row,organs\n1,s.txt:1,1,1,13\n",
     "s.txt:1: plant \"s.txt:1\": angle -1 is outside [0, 360) degrees: read as 359\n"
     "s.txt:1: plant \"s.txt:1\": angle -2 is outside [0, 360) degrees: read as 358\n"
     "s.txt:1: plant \"s.txt:1\": angle -3 is outside [0, 360) degrees: read as 357\n"
     "s.txt:1: plant \"s.txt:1\": angle -4 is outside [0, 360) degrees: read as 356\n"
     "s.txt:1: plant \"s.txt:1\": angle -5 is outside [0, 360) degrees: read as 355\n"
     "s.txt:1: plant \"s.txt:1\": angle -6 is outside [0, 360) degrees: read as 354\n"
     "s.txt:1: plant \"s.txt:1\": angle -7 is outside [0, 360) degrees: read as 353\n"
     "s.txt:1: plant \"s.txt:1\": angle -8 is outside [0, 360) degrees: read as 352\n"
     "s.txt:1: plant \"s.txt:1\": angle -9 is outside [0, 360) degrees: read as 351\n"
     "s.txt:1: plant \"s.txt:1\": angle -10 is outside [0, 360) degrees: read as 350\n"
     "s.txt: 2 more angles outside [0, 360) degrees were wrapped into it; --strict refuses them\n"},
    {"LongTableSignedAnglesTakenAsTheyAre", {{"t.csv", "PlantID,angles\nA,-137.5\nA,-140\n"}},
     [](SourceOptions& o) { o.order = study::Order::ApexFirst; }, "1 0 -137.5 1 -140 2\n",
     "record,plant,first_row,last_row,organs\n1,A,2,3,3\n", ""},
    {"LongTableSignedAngleRefusedWhenStrict", {{"t.csv", "PlantID,angles\nA,-137.5\nA,-140\n"}},
     [](SourceOptions& o) { o.strict = true; }, "", "", "",
     "t.csv:2: plant \"A\": angle -137.5 is outside [0, 360) degrees (--strict)"},
    {"WideTableWithHeaderAndRaggedRows",
     {{"w.csv", "plant,1,2,3,4\nA,137.5,140,135\nB,130,NA,141,139\nC,137,,140\n"}}, kDefaults,
     "1 0 -135 1 -140 2 -137.5 3\n2 3 -130 4\n3 0 -139 1 -141 2\n4 0 -137 1\n",
     "record,plant,first_row,last_row,organs\n1,A,2,2,4\n2,B,3,3,2\n3,B,3,3,3\n4,C,4,4,2\n",
     "w.csv:4: plant \"C\": an empty cell ends its sequence, and 1 value after it is left out\n"
     "w.csv:3: plant \"B\": missing angle, the plant is split: the organs before it are "
     "record 2; the organs after it are record 3\n"},
    {"WideTableWithoutHeaderTabSeparated", {{"w.tsv", "A\t137.5\t140\nB\t130\t135\t\t\n"}},
     kDefaults, "1 0 -140 1 -137.5 2\n2 0 -135 1 -130 2\n",
     "record,plant,first_row,last_row,organs\n1,A,1,1,3\n2,B,2,2,3\n", ""},
    {"WideTableSemicolonsAndDecimalCommas", {{"w.csv", "plant;0;1\nA;137,5;140,25\n"}}, kDefaults,
     "1 0 -140.25 1 -137.5 2\n", "record,plant,first_row,last_row,organs\n1,A,2,2,3\n", ""},
    {"WideTableRepeatedPlantRefused", {{"w.csv", "plant,1,2\nA,137,140\nA,130,135\n"}}, kDefaults,
     "", "", "", "w.csv:3: plant \"A\" repeats that of line 2"},
    {"WideTableWordRefused", {{"w.csv", "plant,1,2\nA,137,x\n"}}, kDefaults, "", "", "",
     "w.csv:2: plant \"A\": column 3: angle \"x\" is not a number"},
    {"WideTableNamedByFormat", {{"w.csv", "plant,d1,d2\nA,137,140\n"}},
     [](SourceOptions& o) { o.format = study::SourceFormat::Wide; }, "1 0 -140 1 -137 2\n",
     "record,plant,first_row,last_row,organs\n1,A,2,2,3\n", ""},
    {"WordHeaderIsALongTable", {{"w.csv", "plant,d1,d2\nA,137,140\n"}}, kDefaults, "", "", "",
     "w.csv: no angle column (angles, angle or divergence); the table has the columns "
     "\"plant\", \"d1\", \"d2\""},
    {"PlantInTwoFilesRefused", {{"a.csv", "plant,1,2\nA,137,140\n"}, {"b.csv", "plant,1\nA,137\n"}},
     kDefaults, "", "", "", "plant \"A\" is in both a.csv and b.csv; rename one"},
    {"LongTableBesideAnotherFileRefused",
     {{"t.csv", "PlantID,angles\nA,137\nA,140\n"}, {"s.txt", "137 140\n"}}, kDefaults, "", "",
     "", "t.csv: is a long table; one long table at a time (it holds every plant), and no "
     "other file beside it"},
    {"XlsxByItsBytes",
     {{"stems.xlsx", "PK\x03\x04\x14\x00\x06\x00"s + "[Content_Types].xml" + "xl/workbook.xml"s}},
     kDefaults, "", "", "",
     "stems.xlsx: is an Excel workbook (.xlsx), not a text table; export it as CSV and import "
     "that: libreoffice --headless --convert-to csv --outdir csv stems.xlsx (which writes "
     "csv/stems.csv, of the first sheet)"},
    {"XlsxNamedCsv", {{"stems.csv", "PK\x03\x04\x14\x00\x06\x00"s + "xl/worksheets/sheet1.xml"}},
     kDefaults, "", "", "",
     "stems.csv: is an Excel workbook (.xlsx), not a text table; export it as CSV and import "
     "that: libreoffice --headless --convert-to csv --outdir csv stems.csv (which writes "
     "csv/stems.csv, of the first sheet)"},
    {"OdsByItsBytes",
     {{"s.ods", "PK\x03\x04\x14\x00\x00\x08"s + "mimetypeapplication/vnd.oasis.opendocument.spreadsheetPK"}},
     kDefaults, "", "", "",
     "s.ods: is an OpenDocument spreadsheet (.ods), not a text table; export it as CSV and "
     "import that: libreoffice --headless --convert-to csv --outdir csv s.ods (which writes "
     "csv/s.csv, of the first sheet)"},
    {"OdsByItsNameAlone", {{"s.ods", "plant,1\nA,137\n"}}, kDefaults, "", "", "",
     "s.ods: is named as a spreadsheet (.ods), not a text table; export it as CSV and import "
     "that: libreoffice --headless --convert-to csv --outdir csv s.ods (which writes "
     "csv/s.csv, of the first sheet)"},
    // Groups: a column of the table, or patterns on the plants' names.
    {"LongTableGroupColumn",
     {{"t.csv", "PlantID,angles,genotype\nA,137,wt\nA,140,wt\nB,130,ag1\nB,135,ag1\n"}},
     [](SourceOptions& o) { o.columns.group = "genotype"; },
     "1 0 -140 1 -137 2\n2 0 -135 1 -130 2\n",
     "record,plant,first_row,last_row,organs,group\n1,A,2,3,3,wt\n2,B,4,5,3,ag1\n", ""},
    {"LongTableGroupChangingWithinAPlantRefused",
     {{"t.csv", "PlantID,angles,genotype\nA,137,wt\nA,140,ag1\n"}},
     [](SourceOptions& o) { o.columns.group = "genotype"; }, "", "", "",
     "t.csv:3: plant \"A\": \"genotype\" \"ag1\" differs from \"wt\" on line 2: a plant is in "
     "one group"},
    {"WideTableGroupColumn", {{"w.csv", "plant,genotype,1,2\nA,wt,137,140\nB,ag1,130,135\n"}},
     [](SourceOptions& o) { o.columns.group = "genotype"; },
     "1 0 -140 1 -137 2\n2 0 -135 1 -130 2\n",
     "record,plant,first_row,last_row,organs,group\n1,A,2,2,3,wt\n2,B,3,3,3,ag1\n", ""},
    {"GroupsByPatternOverTwoFiles",
     {{"wt.txt", "137 140\n136 139\n"}, {"ag1.txt", "130 NA 135 150\n"}, {"x.txt", "137 138\n"}},
     [](SourceOptions& o) {
       // The patterns are matched against plant names, which for a sequence file are "file:line",
       // so "wt.txt:*" takes all the stems of that file. A pattern that matches nothing, like
       // "ag2*", and a plant that no pattern matches, like x.txt:1, lead to a note and not to a
       // refusal; the plant's group cell stays empty. Both records of the split plant ag1.txt:1
       // keep its group.
       o.groups = {{"wild type", "wt.txt:*"}, {"ag1", "ag1.txt:*"}, {"ag2", "ag2*"}};
     },
     "1 0 -140 1 -137 2\n2 0 -139 1 -136 2\n3 3 -130 4\n4 0 -150 1 -135 2\n5 0 -138 1 -137 2\n",
     "record,plant,first_row,last_row,organs,group\n1,wt.txt:1,1,1,3,wild type\n"
     "2,wt.txt:2,2,2,3,wild type\n3,ag1.txt:1,1,1,2,ag1\n4,ag1.txt:1,1,1,3,ag1\n"
     "5,x.txt:1,1,1,3,\n",
     "group \"ag2\": \"ag2*\" matches no plant\n"
     "1 plant is in no group (their group is empty): \"x.txt:1\"\n"
     "ag1.txt:1: plant \"ag1.txt:1\": missing angle, the plant is split: the organs before it "
     "are record 3; the organs after it are record 4\n"},
    {"PlantInTwoGroupsRefused", {{"s.txt", "137 140\n"}},
     [](SourceOptions& o) { o.groups = {{"a", "s.txt:*"}, {"b", "*:1"}}; }, "", "", "",
     "plant \"s.txt:1\" matches the groups \"a\" and \"b\"; make the patterns exclusive"},
    {"GroupColumnOfASequenceFileRefused", {{"s.txt", "137 140\n"}},
     [](SourceOptions& o) { o.columns.group = "genotype"; }, "", "", "",
     "s.txt: a sequence file has no columns; give its plants groups with --group NAME=GLOB"},
};

// Adds nothing to the base class; it exists to give the table's rows a parameter type and the
// tests their name.
class Readers : public ::testing::TestWithParam<ReaderCase> {};

// One path for all rows: write the files, set the options, import, then compare either the results
// or the refusal. The comparisons are of whole texts, so a change of wording in a message has to
// be made in the table too.
TEST_P(Readers, ReadExactly) {
  const ReaderCase& c = GetParam();
  // A fresh folder for each row, so that names such as s.txt can be used again without meeting
  // another row's content.
  ModelDir dir;
  std::vector<std::string> sources;
  for (const auto& [name, content] : c.files) {
    dir.write(name, content);
    // The bare name is passed on, not the full path, because messages and plant names begin with
    // it: "s.txt:2:" would otherwise hold the temporary folder and match no row.
    sources.push_back(name);
  }
  SourceOptions options;
  // Runs before the import on options made for this row alone, so no setting carries over to the
  // next one.
  c.options(options);
  std::string notes;
  const study::Notes sink = [&](const std::string& line) { notes += line + "\n"; };
  try {
    // The one call that may refuse. Both texts below are made from the records it returns, so they
    // can be compared only when it has succeeded.
    const auto records = study::importSources(sources, options, sink);
    // Reached when nothing was thrown. If the row expected a refusal, its error is not empty and
    // the test fails here, saying "imported". EXPECT_STREQ compares the characters, where
    // EXPECT_EQ would compare two pointers.
    EXPECT_STREQ("", c.error) << "imported";
    // The angles are compared as text, so their printing is tested too: 140.25 keeps its digits,
    // 137 gets no decimals, and an angle of 0 stays "0" after the change of sign, not "-0".
    EXPECT_EQ(study::inputFileText(records), c.input);
    EXPECT_EQ(study::recordsCsvText(records), c.records);
  } catch (const study::StudyError& e) {
    // For a row that should import, error is empty, so an unexpected refusal fails here and shows
    // its message. An exception of another type is not caught, and GoogleTest reports it as a
    // failure.
    EXPECT_EQ(std::string(e.what()), c.error);
    // A refused row is finished: whatever notes came before the refusal are not compared.
    return;
  }
  // Compared as one text, so a missing note, an extra one or a changed order fails. A row with
  // notes "" thereby demands that the import says nothing, as when a plant kept by Direction::Keep
  // must not be reported as flipped.
  EXPECT_EQ(notes, c.notes);
}

// A single case can be run by its name through GoogleTest's filter, for example the one ending in
// "ReversedPlantIsFlipped".
INSTANTIATE_TEST_SUITE_P(StudyImport, Readers, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
