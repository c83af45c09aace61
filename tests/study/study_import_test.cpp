// qorstudy import: long tables and JSON measures to model records, one row per kind of
// table, good and bad; the base/apex reversal; a pattern and its mirror image.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "study/import/delimited_text.h"
#include "support/model_dir.h"
#include "support/program.h"

namespace fs = std::filesystem;
using testing_support::ModelDir;
using testing_support::runProgram;

namespace {

// Runs the qorstudy program on small sources and judges it from outside, by exit status, standard
// error and the input.txt and records.csv it leaves. The table-driven test takes both source and
// expectations from kCases, while the later tests build their sources in code and compare two
// imports, or one import of a folder, with what is expected. Files that a test writes are passed
// to the program by relative name, so its ModelDir has to be made before them and live until the
// last read. measures() turns the printed table of the measure command into numbers, which lets
// two imports be compared by their analyses.
struct ImportCase {
  // Becomes the last part of the test's name, so it must be unique in kCases and made of letters,
  // digits and underscores.
  const char* name;
  // The name matters as much as the content: it appears in messages and can name the plant, as
  // Col0_7.json gives the plant Col0_7 and s.txt gives s.txt:2 for its second line.
  const char* file;     // the source's file name
  // A C string, so a source written here ends at its first NUL byte.
  const char* content;  // what it holds
  // A flag and its value are two separate elements, as they would be on a command line.
  std::vector<std::string> options;
  // In the rows below, 1 goes with a source that is refused as it stands or under the options
  // given, and 2 with an option value that the command line itself rejects.
  int status;               // exit status
  // Compared whole, down to the last line break. Rows with another status leave it "" and it is
  // not looked at.
  const char* input;        // input.txt expected when status is 0
  // Only searched for, so "" asserts nothing and does not mean that the import must be silent.
  const char* message;      // a part of standard error (or "")
  // The default lets a row stop after its message. It is searched for like the message, so a short
  // piece such as "1,B," can pin the plant's name alone.
  const char* records = "";  // a part of records.csv (or "")
};

// Three rows are three divergences between four organs. The angles all differ, so an order that
// was not reversed would show, and the Internodes column is there to bring out the note about a
// column that is not used.
const char* const kAbc = "PlantID,angles,Internodes\nA,130,5\nA,140,4\nA,150,3\n";

const ImportCase kCases[] = {
    // Base first (the default): youngest first for the model, each divergence negated.
    {"BaseFirstIsReversed", "t.csv", kAbc, {}, 0, "1 0 -150 1 -140 2 -130 3\n",
     "column \"Internodes\" is checked but not used", "1,A,2,4,4\n"},
    {"ApexFirstIsKept", "t.csv", kAbc, {"--order", "apex-first"}, 0, "1 0 130 1 140 2 150 3\n",
     ""},
    {"PlantsInTableOrder", "t.csv", "plant,angle\nB,100\nA,110\nB,120\nA,130\n", {}, 0,
     "1 0 -120 1 -100 2\n2 0 -130 1 -110 2\n", "", "1,B,2,4,3\n2,A,3,5,3\n"},
    {"HeaderVariantsTsv", "t.tsv", "Plant ID\tDivergence\tinternode\nA\t130\t1\nA\t140\t1\n",
     {}, 0, "1 0 -140 1 -130 2\n", ""},
    {"HeaderVariantsAnyCase", "t.csv", "PLANT_ID,Divergence Angle\nA,130\nA,140\n", {}, 0,
     "1 0 -140 1 -130 2\n", ""},
    {"ColumnsByName", "t.csv", "stem,phi,angles\nA,130,1\nA,140,2\n",
     {"--plant-column", "stem", "--angle-column", "phi"}, 0, "1 0 -140 1 -130 2\n", ""},
    {"QuotedFieldsAndByteOrderMark", "t.csv",
     "\xEF\xBB\xBF\"Plant ID\",\"angles\"\r\n\"Col, 1\",130\r\n\"Col, 1\",\"140\"\r\n", {}, 0,
     "1 0 -140 1 -130 2\n", "", "1,\"Col, 1\",2,3,3\n"},
    {"DecimalCommaInSemicolonTable", "t.csv", "PlantID;angles;Internodes\nA;165,5;1,5\nA;137,5;2\n",
     {}, 0, "1 0 -137.5 1 -165.5 2\n", ""},
    {"DecimalCommaInCommaTableRefused", "t.csv", "PlantID,angles\nA,137.5\nA,165,5\n", {}, 1,
     "", "t.csv:3: 3 fields where the header has 2 (a decimal comma"},
    {"ThousandsSeparatorRefused", "t.csv", "PlantID;angles\nA;137,5\nA;1,234.5\n", {}, 1, "",
     "t.csv:3: plant \"A\": angle \"1,234.5\" is not a number"},
    {"NonNumericAngleNamesLineAndPlant", "t.csv", "PlantID,angles\nA,137.5\nB,abc\n", {}, 1, "",
     "t.csv:3: plant \"B\": angle \"abc\" is not a number"},
    {"InfiniteAngleRefused", "t.csv", "PlantID,angles\nA,inf\n", {}, 1, "",
     "t.csv:2: plant \"A\": angle \"inf\" is not a number"},
    {"MissingColumnNamesTheColumns", "t.csv", "Plant,phi,len\nA,1,2\n", {}, 1, "",
     "no angle column (angles, angle or divergence); the table has the columns \"Plant\", "
     "\"phi\", \"len\""},
    {"MissingNamedColumn", "t.csv", kAbc, {"--angle-column", "phi"}, 1, "",
     "no angle column named \"phi\"; the table has the columns \"PlantID\", \"angles\", "
     "\"Internodes\""},
    {"ShortRowRefused", "t.csv", "PlantID,angles\nA,130\nA\n", {}, 1, "",
     "t.csv:3: 1 fields where the header has 2"},
    {"EmptyPlantRefused", "t.csv", "PlantID,angles\n,130\n", {}, 1, "",
     "t.csv:2: the plant field is empty"},
    {"EmptyTableRefused", "t.csv", "", {}, 1, "", "the table is empty"},
    {"OpenQuoteRefused", "t.csv", "PlantID,angles\n\"A,130\n", {}, 1, "",
     "t.csv:2: a quote is not closed"},
    {"Radians", "t.csv", "PlantID,angles\nA,2.4\nA,2.39\n", {"--units", "radians"}, 0,
     "1 0 -136.93691303626676 1 -137.50987083139756 2\n", ""},
    {"DegreesThatLookLikeRadiansAreNamed", "t.csv", "PlantID,angles\nA,2.4\nA,2.39\nA,2.41\n", {},
     0, "1 0 -2.41 1 -2.39 2 -2.4 3\n", "if they are radians, import with --units radians"},
    // Organs 0 -130- 1 | NA | 2 -140- 3 -150- 4: two records, ranked over the plant.
    {"MissingAngleSplits", "t.csv", "PlantID,angles\nA,130\nA,NA\nA,140\nA,150\n", {}, 0,
     "1 3 -130 4\n2 0 -150 1 -140 2\n",
     "t.csv:3: plant \"A\": missing angle, the plant is split: the organs before it are record 1; "
     "the organs after it are record 2",
     "1,A,2,2,2\n2,A,4,5,3\n"},
    {"EmptyAngleSplits", "t.csv", "PlantID,angles,Internodes\nA,130,1\nA,,1\nA,140,\n", {}, 0,
     "1 2 -130 3\n2 0 -140 1\n", "missing angle, the plant is split"},
    {"MissingAngleStops", "t.csv", "PlantID,angles\nA,130\nA,NA\nA,140\nA,150\n",
     {"--na", "stop"}, 0, "1 3 -130 4\n",
     "t.csv:3: plant \"A\": missing angle; --na stop leaves out this row and the 2 after it",
     "1,A,2,2,2\n"},
    {"LoneOrganBetweenMissingAngles", "t.csv", "PlantID,angles\nA,130\nA,NA\nA,NA\nA,150\n", {},
     0, "1 3 -130 4\n2 0 -150 1\n", "the organs before it are record 1; the organs after "
     "it are no record (a lone organ)"},
    {"AgeColumn", "t.csv", "PlantID,angles,age\nA,130,12\nA,140,11\nA,150,10\n", {}, 0,
     "1 10 -150 11 -140 12\n",
     "t.csv:2: plant \"A\": the age column gives no age to the organ before this row"},
    {"AgesOutOfOrderAreNamed", "t.csv", "PlantID,angles,age\nA,130,1\nA,140,2\nA,150,3\n", {}, 0,
     "1 3 -150 2 -140 1\n", "ages decrease from the youngest organ on (record 1, primordium 1)"},
    {"RankColumnOrdersRows", "t.csv", "PlantID,angles,rank\nA,150,3\nA,130,1\nA,140,2\n", {}, 0,
     "1 0 -150 1 -140 2 -130 3\n", ""},
    {"RepeatedRankRefused", "t.csv", "PlantID,angles,rank\nA,150,3\nA,130,3\n", {}, 1, "",
     "t.csv:3: plant \"A\": \"rank\" 3 repeats that of line 2"},
    {"RepeatedRankNamesItsColumn", "t.csv", "PlantID,angles,Position\nA,150,2.5\nA,130,2.5\n",
     {"--rank-column", "Position"}, 1, "", "t.csv:3: plant \"A\": \"Position\" 2.5 repeats that of line 2"},
    {"JsonInRadiansNamedByFile", "Col0_7.json",
     "{\"angles\": [2.4, 2.39], \"internodes\": [10.5, 8.25]}", {}, 0,
     "1 0 -136.93691303626676 1 -137.50987083139756 2\n", "", "1,Col0_7,1,2,3\n"},
    {"JsonNullSplits", "p.json", "{\"angles\": [2.4, null, 2.39, 2.41]}", {"--units", "radians"},
     0, "1 3 -137.50987083139756 4\n2 0 -138.0828286265284 1 -136.93691303626676 2\n",
     "p.json:1:18: plant \"p\": missing angle, the plant is split"},
    {"JsonWithoutAnglesNamesItsKeys", "p.json", "{\"internodes\": [1], \"id\": 3}", {}, 1, "",
     "p.json: no \"angles\" list; the object has the keys id, internodes"},
    {"JsonTextAngleRefused", "p.json", "{\"angles\": [2.4, \"x\"]}", {}, 1, "",
     "p.json:1:18: plant \"p\": angle 2 (\"x\") is not a number"},
    // Positions as line:column (in characters, from 1), like a compiler's.
    {"JsonPositionOnItsLine", "p.json", "{\"id\": 3,\n  \"angles\": [2.4,\n    null, 2.3]}",
     {"--units", "radians"}, 0, "1 2 -137.50987083139756 3\n2 0 -131.78029288008932 1\n",
     "p.json:3:5: plant \"p\": missing angle, the plant is split"},
    {"JsonPositionPastNestedValuesAndEscapes", "p.json",
     "{\"a\": {\"b\": \"]\xC3\xA9[\\\"\"}, \"angles\": [2.4, [1], \"x\"]}", {}, 1, "",
     "p.json:1:39: plant \"p\": angle 2 (\"[[1]]\") is not a number"},
    {"JsonPositionOfTheLastOfTwoAngleLists", "p.json",
     "{\"angles\": [\"x\"],\n \"angles\": [2.4, \"y\"]}", {}, 1, "",
     "p.json:2:18: plant \"p\": angle 2 (\"y\") is not a number"},
    {"NotJsonRefused", "p.json", "angles: 1", {}, 1, "", "p.json:1:2: not JSON (illegal value)"},
    {"NotJsonOnALaterLine", "p.json", "{\"angles\":\n  [2.4 2.5]}", {}, 1, "",
     "p.json:2:9: not JSON (missing value separator)"},
    {"UnknownOrderIsACommandLineError", "t.csv", kAbc, {"--order", "top"}, 2, "",
     "--order top: base-first or apex-first"},
    // Columns that could be either of two: refused, naming both.
    {"RepeatedAngleColumn", "t.csv", "PlantID,angles,angles\nA,130,1\nA,140,2\n", {}, 1, "",
     "t.csv: columns \"angles\" and \"angles\" both name the same data"},
    {"RepeatedPlantColumn", "t.csv", "PlantID,PlantID,angles\nA,B,130\nA,B,140\n", {}, 1, "",
     "t.csv: columns \"PlantID\" and \"PlantID\" both name the same data"},
    {"TwoSpellingsOfThePlantColumn", "t.csv", "Plant ID,plant,angles\nA,B,130\nA,B,140\n", {}, 1,
     "", "t.csv: columns \"Plant ID\" and \"plant\" both name the same data"},
    {"OneColumnInTwoRoles", "t.csv", kAbc, {"--plant-column", "angles", "--angle-column", "angles"},
     1, "", "t.csv: column \"angles\" is both the plant and the angle column"},
    {"GivenColumnPicksOneOfTwoSpellings", "t.csv", "Plant ID,plant,angles\nA,B,130\nA,B,140\n",
     {"--plant-column", "plant"}, 0, "1 0 -140 1 -130 2\n", "", "1,B,"},
    // Quoted fields may hold the delimiter and line breaks (CRLF ones too).
    {"QuotedLineBreakInAField", "t.csv",
     "PlantID,angles\n\"A\r\n1\",130\r\n\"A\n1\",\"140\"\n", {}, 0, "1 0 -140 1 -130 2\n",
     "", "1,\"A\n1\",2,4,3\n"},
    {"QuoteLeftOpenAcrossLines", "t.csv", "PlantID,angles\nA,130\n\"B,140\nC,150\n", {}, 1, "",
     "t.csv:3: a quote is not closed"},
    // The other files of the field and the options that read them (their exact records
    // and messages: study_readers_test.cpp).
    {"SequenceFile", "s.txt", "# stems\n137 140\n", {}, 0, "1 0 -140 1 -137 2\n", "",
     "1,s.txt:2,2,2,3\n"},
    {"WideTableAsNamed", "w.csv", "plant,d1,d2\nA,137,140\n", {"--format", "wide"}, 0,
     "1 0 -140 1 -137 2\n", "", "1,A,2,2,3\n"},
    {"UnknownFormatIsACommandLineError", "w.csv", kAbc, {"--format", "xls"}, 2, "",
     "--format xls: auto, long, wide or sequences"},
    {"AzimuthsOption", "s.txt", "300 77.5 215\n", {"--azimuths"}, 0, "1 0 -137.5 1 -137.5 2\n", ""},
    {"DirectionKeep", "s.txt", "222.5 220\n", {"--direction", "keep"}, 0, "1 0 -220 1 -222.5 2\n", ""},
    {"DirectionAutoSaysSo", "s.txt", "222.5 220\n", {}, 0, "1 0 -140 1 -137.5 2\n",
     "2 of 2 divergences exceed 180 degrees"},
    {"UnknownDirectionIsACommandLineError", "s.txt", "137 140\n", {"--direction", "left"}, 2, "",
     "--direction left: auto or keep"},
    {"StrictRefuses", "s.txt", "137 400\n", {"--strict"}, 1, "",
     "s.txt:1: plant \"s.txt:1\": angle 400 is outside [0, 360) degrees (--strict)"},
    {"GroupsByPattern", "s.txt", "137 140\n136 141\n", {"--group", "a=*:2", "--group", "b=*:1"},
     0, "1 0 -140 1 -137 2\n2 0 -141 1 -136 2\n", "", "record,plant,first_row,last_row,organs,group\n"
     "1,s.txt:1,1,1,3,b\n2,s.txt:2,2,2,3,a\n"},
    {"GroupWithoutPatternIsACommandLineError", "s.txt", "137 140\n", {"--group", "wt"}, 2, "",
     "--group \"wt\": NAME=GLOB"},
    {"GroupColumn", "t.csv", "PlantID,angles,line\nA,137,wt\nA,140,wt\n",
     {"--group-column", "line"}, 0, "1 0 -140 1 -137 2\n", "", "organs,group\n1,A,2,3,3,wt\n"},
    {"SpreadsheetNamedWithItsExport", "stems.xlsx", "PK\x03\x04\x14[Content_Types].xml", {}, 1,
     "", "stems.xlsx: is an Excel workbook (.xlsx), not a text table; export it as CSV and "
     "import that: libreoffice --headless --convert-to csv --outdir csv stems.xlsx"},
};

// Holds no state: it only ties the test body to ImportCase, and whatever a row needs is made
// inside the body.
class ImportTable : public ::testing::TestWithParam<ImportCase> {};

// A row gets a ModelDir of its own, so an out folder left by one row cannot satisfy the checks of
// another.
TEST_P(ImportTable, Imports) {
  const ImportCase& c = GetParam();
  ModelDir dir;
  dir.write(c.file, c.content);
  // The bare file name keeps the directory's path out of what is compared, such as the plant name
  // s.txt:2 or the suggested command that ends in "csv stems.xlsx".
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy", "import",
                                   c.file, "-o", "out"};
  // The row's options follow the source and "-o out", which shows that options are accepted after
  // the source.
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  const auto r = runProgram({argv, "", {}});
  // EXPECT rather than ASSERT: when the status is wrong, the check of the message still runs and
  // both are reported, with standard error printed to tell why.
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Branches on the status expected, not on the one returned, so a row meant to be refused is
  // still checked for leftovers when the import wrongly succeeds.
  if (c.status != 0) {
    // A refused import must leave no input.txt behind, since a later command would read it as a
    // finished study.
    EXPECT_FALSE(dir.exists("out/input.txt"));
    return;
  }
  EXPECT_EQ(dir.read("out/input.txt"), c.input);
  // A search, not a comparison, so a row can leave out the header or the other records. Rows about
  // groups include the header's end to show that the group column was added.
  EXPECT_NE(dir.read("out/records.csv").find(c.records), std::string::npos)
      << dir.read("out/records.csv");
}

// The lambda names the tests after their rows. Without it they would be numbered, and inserting a
// row would rename all those after it.
INSTANTIATE_TEST_SUITE_P(StudyImport, ImportTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A base-first table and the same plant listed from the apex down (rows reversed, each
// divergence then taken from the upper organ to the lower one) make the same record.
TEST(StudyImport, BaseFirstAndApexFirstListingsOfOnePlantMakeOneRecord) {
  ModelDir dir;
  std::string base = "PlantID,angles\n", apex = "PlantID,angles\n";
  // These values are exact in binary and in the six decimals of std::to_string, so printing and
  // reading them back cannot blur the comparison. Two of the six exceed 180 degrees, and the
  // expected line keeps them as they are.
  const double d[] = {131.5, 142.25, 275, 222.5, 139.75, 136};
  for (const double v : d) base += "P," + std::to_string(v) + "\n";
  // Walks from the last divergence to the first, with a signed index because the loop ends at -1.
  // The first apex row is -136; apex-first keeps order and sign, while base-first reverses the
  // table and negates 136, so both lines begin "0 -136".
  for (int i = 5; i >= 0; --i) apex += "P," + std::to_string(-d[i]) + "\n";
  dir.write("base.csv", base);
  dir.write("apex.csv", apex);
  const std::string q = testing_support::binaryDir() + "/qorstudy";
  // ASSERT, because the comparisons below mean nothing without the files of both imports. The two
  // go to separate folders so that neither overwrites the other.
  ASSERT_EQ(runProgram({{q, "import", "base.csv", "-o", "b"}, "", {}}).status, 0);
  ASSERT_EQ(runProgram({{q, "import", "apex.csv", "-o", "a", "--order", "apex-first"}, "", {}}).status, 0);
  // Equality alone would also hold if both imports went wrong in the same way, so the next check
  // fixes the line itself.
  EXPECT_EQ(dir.read("a/input.txt"), dir.read("b/input.txt"));
  EXPECT_EQ(dir.read("b/input.txt"),
            "1 0 -136 1 -139.75 2 -222.5 3 -275 4 -142.25 5 -131.5 6\n");
}

// Returns one row of numbers for each line after the header, with columns counted from 0. Lines
// are cut at line breaks before the fields are split, so a quoted field holding a line break would
// not survive here.
std::vector<std::vector<double>> measures(const std::string& csv) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(csv);
  std::string line;
  // Drops the header. For empty text this read fails, the loop never starts and the result is
  // empty.
  std::getline(in, line);
  // Reused from line to line, so splitFields has to replace its content, not add to it.
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    study::splitFields(line, ',', fields);
    std::vector<double> row;
    // An empty field becomes NAN, which makes any EXPECT_NEAR on it fail instead of passing as 0.
    // Text that is not a number becomes 0 through atof, so only numeric columns are worth
    // comparing.
    for (const std::string& f : fields) row.push_back(f.empty() ? NAN : std::atof(f.c_str()));
    rows.push_back(row);
  }
  return rows;
}

// The mirror image of a plant (the other handedness: every divergence d measured as
// 360 - d) analyses as the plant does, but for the ring's sampling: the ring's points
// are not symmetric about the x axis, and 360 degrees are 6.283 radians, a little less
// than a turn.
TEST(StudyImport, APatternAndItsMirrorImageAnalyseAlike) {
  ModelDir dir;
  std::ifstream in(std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv");
  std::string line, mirror;
  std::getline(in, line);
  // The header goes over unchanged, so the mirrored table is recognised by the same column names
  // as the original.
  mirror = line + "\n";
  std::vector<std::string> f;
  while (std::getline(in, line)) {
    study::splitFields(line, ',', f);
    // A divergence of 137.5 becomes 222.500000. NA has to stay NA, because atof would read it as 0
    // and turn a missing angle into 360, joining records that should be split. The line is rebuilt
    // from three fields, so the example table must have exactly three columns.
    mirror += f[0] + "," + (f[1] == "NA" ? "NA" : std::to_string(360 - std::atof(f[1].c_str()))) +
              "," + f[2] + "\n";
  }
  dir.write("mirror.csv", mirror);
  const std::string q = testing_support::binaryDir() + "/qorstudy";
  // Both tables are imported with the same options, so the angles are the only difference between
  // the two studies.
  ASSERT_EQ(runProgram({{q, "import", std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv", "-o",
                        "plant"}, "", {}}).status, 0);
  ASSERT_EQ(runProgram({{q, "import", "mirror.csv", "-o", "mirror"}, "", {}}).status, 0);
  const auto a = measures(runProgram({{q, "measure", "plant"}, "", {}}).out);
  const auto b = measures(runProgram({{q, "measure", "mirror"}, "", {}}).out);
  // The loop indexes b with positions of a, so unequal sizes have to stop the test here.
  ASSERT_EQ(a.size(), b.size());
  // Two empty outputs would have equal sizes and the loop would then check nothing; this demands a
  // real number of analyses.
  ASSERT_GT(a.size(), 200u);
  // Pairs analyses by position, which works because plants are imported in table order and the
  // mirrored table keeps that order.
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("analysis " + std::to_string(i));
    // The tolerance is one percent of the plant's own value: 2.0 may differ by 0.02.
    for (int column : {5, 6, 7})  // min, max and actual inhibition
      EXPECT_NEAR(b[i][column], a[i][column], 0.01 * a[i][column]);
    // Mirrored organ and best angles, the deviation mirrored too, within the ring's
    // spacing of 1 degree and the turn's shortfall.
    EXPECT_NEAR(b[i][11], -a[i][11], 2.0);
    // Not negated, since a share has no handedness. The tolerance is absolute, which also works
    // for a share of 0, where a relative one would allow no difference.
    EXPECT_NEAR(b[i][12], a[i][12], 0.02);  // share_below
  }
}

}  // namespace

namespace {

// A folder of plants, each in a folder of its own holding the same file name: the
// plants are named by their folders, in name order.
TEST(StudyImport, JsonFoldersNameThePlants) {
  ModelDir dir;
  // Col0_2 is made and filled before Col0_1, so creation order is the reverse of the order
  // expected in records.csv.
  std::filesystem::create_directories("plants/Col0_2");
  std::filesystem::create_directories("plants/Col0_1");
  // Lists of different lengths tell the folders apart in the result: 2 angles here are 3 organs, 3
  // angles in Col0_1 are 4.
  dir.write("plants/Col0_2/measures.json", "{\"angles\": [2.4, 2.39]}");
  dir.write("plants/Col0_1/measures.json", "{\"angles\": [2.41, 2.4, 2.39]}");
  const auto r = runProgram(
      {{testing_support::binaryDir() + "/qorstudy", "import", "plants", "-o", "out"}, "", {}});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared whole, which also shows that there is no group column when no grouping is asked for.
  EXPECT_EQ(dir.read("out/records.csv"),
            "record,plant,first_row,last_row,organs\n1,Col0_1,1,3,4\n2,Col0_2,1,2,3\n");
  // A table and JSON together are refused.
  dir.write("t.csv", kAbc);
  // Both sources import on their own in the tests above, so the refusal can only come from giving
  // them together.
  const auto mixed = runProgram(
      {{testing_support::binaryDir() + "/qorstudy", "import", "t.csv", "plants", "-o", "x"}, "", {}});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.err.find("a long table and JSON measures cannot be imported together"),
            std::string::npos);
}

}  // namespace
