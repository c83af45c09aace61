// Provenance files: the digests against published SHA-256 values, the JSON strings of
// any bytes, the whole file for a known provenance, and the file written beside its
// output.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/version.h"
#include "study/provenance.h"
#include "support/model_dir.h"
#include "support/program.h"

namespace fs = std::filesystem;
using testing_support::ModelDir;

namespace {

// A row of the digest test. Its content goes into a real file that is hashed twice, by
// sha256OfFile directly and through digestInput, and both answers are held against the same
// sha256. The content is a std::string, not a literal, so that a row can build a million bytes at
// start-up.
struct DigestCase {
  const char* name;
  std::string content;
  const char* sha256;
};

// The lengths are chosen around the block rules of SHA-256. "Empty" hashes padding alone.
// "TwoBlocks" has 56 bytes: with the end mark and the 8-byte length that makes 65, one more than a
// 64-byte block holds, so a second block is needed. "MillionA" takes 15 full pieces of 65,536
// bytes and a last one of 16,960.
const DigestCase kDigests[] = {
    {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    // Read in pieces of 64 KiB: the pieces must add up.
    {"MillionA", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class ProvenanceDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(ProvenanceDigest, IsThePublishedSha256) {
  const DigestCase& c = GetParam();
  // Must exist before the calls below: the file is written through dir but opened by the bare name
  // "f", which works because dir's folder is the current one.
  ModelDir dir;
  dir.write("f", c.content);
  EXPECT_EQ(study::sha256OfFile("f"), c.sha256);
  // The path comes first here and the role second, the reverse of InputDigest's own initializer in
  // HoldsEveryField. Both are strings, so a swap would still compile.
  const study::InputDigest d = study::digestInput({"f", "the input file"});
  // The "Empty" row matters here: a file of 0 bytes is still Kind::File, not Kind::Missing.
  EXPECT_EQ(d.kind, study::InputDigest::Kind::File);
  EXPECT_EQ(d.bytes, c.content.size());
  EXPECT_EQ(d.sha256, c.sha256);
}

// GoogleTest puts the row's name into the test's name, so within a table the names must be unique
// and made of letters and digits, without blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Provenance, ProvenanceDigest, ::testing::ValuesIn(kDigests),
                         [](const auto& info) { return std::string(info.param.name); });

struct StringCase {
  const char* name;
  // A std::string because a row may hold a zero byte; json can stay a C string, as the expected
  // text has that byte escaped.
  std::string text;
  const char* json;
};

const StringCase kStrings[] = {
    {"Plain", "measure", "\"measure\""},
    {"QuotesAndBackslashes", "a \"b\" c\\d", "\"a \\\"b\\\" c\\\\d\""},
    {"LineBreaksAndTabs", "a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
    {"OtherControlCharacters", std::string("a\0b\x1f\x7f", 5), "\"a\\u0000b\\u001f\\u007f\""},
    {"Utf8Kept", "Col0_\xc3\xa9 \xe2\x80\xa0 \xf0\x9f\x8c\xb1", "\"Col0_\xc3\xa9 \xe2\x80\xa0 \xf0\x9f\x8c\xb1\""},
    {"ByteNotUtf8", "a\xff", "\"a\\u00ff\""},
    {"OverlongSequence", "\xc0\xaf", "\"\\u00c0\\u00af\""},
    {"Surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
    {"CutSequence", "\xe2\x82", "\"\\u00e2\\u0082\""},
    {"BeyondUnicode", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
};

class ProvenanceString : public ::testing::TestWithParam<StringCase> {};

TEST_P(ProvenanceString, IsValidJson) {
  // The expected text includes the surrounding quotes: jsonString returns a complete JSON value,
  // which the later tests paste straight after a key.
  EXPECT_EQ(study::jsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Provenance, ProvenanceString, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the whole text, so the order of the keys, the indentation and the final newline are all
// fixed. The date and folder are given in p, which makes the result the same on any machine.
TEST(Provenance, HoldsEveryField) {
  study::Provenance p;
  p.commandLine = {"qorstudy", "measure", "d", "-o", "m.csv", "--seed", "7"};
  p.workingDirectory = "/home/a";
  p.date = "2026-12-21T22:40:05Z";
  p.seed = 7;
  p.output = "m.csv";
  // One input of each kind. A file is written with its bytes and sha256, a missing one with
  // "missing": true and a folder with "folder": true; the 0 and the empty digest of the last two
  // must not appear in the JSON.
  p.inputs = {{"the model's input file", "d/input.txt", study::InputDigest::Kind::File, 3,
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
              {"the records' plant names", "d/records.csv", study::InputDigest::Kind::Missing, 0, ""},
              {"the model directory", "d", study::InputDigest::Kind::Folder, 0, ""}};
  // The version is taken from core::kVersion, so raising it does not break this test. The
  // std::string in front is what lets the pieces be joined with +.
  EXPECT_EQ(study::provenanceJson(p),
            std::string("{\n"
                        "  \"program\": \"qorstudy\",\n"
                        "  \"version\": \"") + core::kVersion + "\",\n"
            "  \"command_line\": [\"qorstudy\", \"measure\", \"d\", \"-o\", \"m.csv\", \"--seed\", \"7\"],\n"
            "  \"working_directory\": \"/home/a\",\n"
            "  \"date\": \"2026-12-21T22:40:05Z\",\n"
            "  \"seed\": 7,\n"
            "  \"output\": \"m.csv\",\n"
            "  \"inputs\": [\n"
            "    {\"role\": \"the model's input file\", \"path\": \"d/input.txt\", \"bytes\": 3, "
            "\"sha256\": \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"},\n"
            "    {\"role\": \"the records' plant names\", \"path\": \"d/records.csv\", \"missing\": true},\n"
            "    {\"role\": \"the model directory\", \"path\": \"d\", \"folder\": true}\n"
            "  ]\n"
            "}\n");
  // Without a seed the key stays and holds null, so a reader of the file can tell "no seed" from a
  // lost field.
  p.seed.reset();
  p.inputs.clear();
  const std::string text = study::provenanceJson(p);
  EXPECT_NE(text.find("\"seed\": null,"), std::string::npos) << text;
  // An empty list closes on its own line, and the text that follows shows that inputs is the last
  // key.
  EXPECT_NE(text.find("\"inputs\": []\n}\n"), std::string::npos) << text;
}

struct PlaceCase {
  const char* name;
  const char* output;
  study::OutputKind kind;
  const char* written;
};

// A file's provenance adds its suffix to the full name, extension included, so m.csv and m.png in
// one folder would get different provenance files. A folder's goes inside it under a fixed name.
const PlaceCase kPlaces[] = {
    {"FileBesideIt", "m.csv", study::OutputKind::File, "m.csv.provenance.json"},
    {"FileInAFolder", "out/s.csv", study::OutputKind::File, "out/s.csv.provenance.json"},
    {"FolderInsideIt", "out", study::OutputKind::Folder, "out/provenance.json"},
};

class ProvenancePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ProvenancePlace, IsWrittenWholeBesideTheOutput) {
  const PlaceCase& c = GetParam();
  ModelDir dir;
  // Made for all rows, though "m.csv" does not use it, which is why the count at the end looks at
  // regular files and not at folders.
  fs::create_directory("out");
  dir.write("in.txt", "abc");
  const char* argv[] = {"qorstudy", "measure", "-o", c.output};
  // The command line is not an argument of writeProvenance: it is kept from this call, which
  // therefore has to come first. The 4 is the number of entries in argv.
  study::setCommandLine(4, argv);
  // The output itself is never created, so the provenance must not depend on its being there.
  // "gone" does not exist either, and has to be recorded as missing instead of stopping the write.
  study::writeProvenance(c.output, c.kind, {{"in.txt", "the input file"}, {"gone", "absent"}}, 9);
  EXPECT_EQ(study::provenancePath(c.output, c.kind), c.written);
  ASSERT_TRUE(dir.exists(c.written));
  const std::string text = dir.read(c.written);
  EXPECT_NE(text.find(std::string("\"command_line\": [\"qorstudy\", \"measure\", \"-o\", \"") +
                      c.output + "\"]"),
            std::string::npos)
      << text;
  // The path goes through jsonString because the folder's name may hold characters that JSON
  // escapes, such as a backslash.
  EXPECT_NE(text.find("\"working_directory\": " + study::jsonString(fs::current_path().string())),
            std::string::npos);
  // The clock is real here, so just the shape of the date is checked. Seconds may start with 6,
  // which admits a leap second.
  EXPECT_TRUE(std::regex_search(text, std::regex("\"date\": \"20[0-9]{2}-[01][0-9]-[0-3][0-9]T"
                                                 "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z\"")))
      << text;
  EXPECT_NE(text.find("\"seed\": 9,"), std::string::npos);
  EXPECT_NE(text.find("\"path\": \"in.txt\", \"bytes\": 3, \"sha256\": "
                      "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"path\": \"gone\", \"missing\": true"), std::string::npos);
  // Nothing but the output's folder, the input and the provenance.
  std::size_t files = 0;
  // Adds 1 for each regular file: in.txt and the provenance make 2. A temporary file left behind
  // by the write would make it 3.
  for (const auto& e : fs::recursive_directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

INSTANTIATE_TEST_SUITE_P(Provenance, ProvenancePlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Every output of qorstudy has its provenance, naming the command line, the seed and
// the digest of every input it read; standard output has none.
struct CommandCase {
  const char* name;
  std::vector<std::string> command;  // after "qorstudy", run in a folder holding d/, an
                                     // import of the measured stems, and grid
  std::vector<std::string> provenance;  // the provenance files it writes
  std::vector<std::string> inputs;      // paths each of them digests
  const char* seed;                     // "null" or the number
};

// Has to stay above kCommands, which copies it while the globals are initialized in the order they
// are written.
const std::vector<std::string> kStudyInputs = {"d/view.v", "d/input.txt", "d/records.csv",
                                               "d/divergences.csv", "d/pal.map"};

// The seed is "null" where the command draws nothing at random, as with the position null, and "1"
// for the simulation run without --seed: the default is recorded too. A command with two outputs
// must write two provenance files with the same inputs. The sweep is expected to digest
// sw/grid.txt, inside its output, and not the grid file named on the command line. For standard
// output the list is empty, so the final count alone tests that row.
const CommandCase kCommands[] = {
    {"Import", {"import", "stems.csv", "-o", "d2"}, {"d2/provenance.json"}, {"stems.csv"}, "null"},
    {"MeasureAndSummary",
     {"measure", "d", "-o", "m.csv", "--summary", "s.csv", "--shuffles", "5", "--seed", "3"},
     {"m.csv.provenance.json", "s.csv.provenance.json"}, kStudyInputs, "3"},
    {"MeasureWithoutARandomNull", {"measure", "d", "-o", "m.csv", "--null", "position"},
     {"m.csv.provenance.json"}, kStudyInputs, "null"},
    {"MeasureToStandardOutput", {"measure", "d"}, {}, {}, "null"},
    {"PlotRecord", {"plot", "d", "-o", "f.png", "--record", "1"}, {"f.png.provenance.json"},
     kStudyInputs, "null"},
    {"PlotSummaryWithShuffles", {"plot", "d", "-o", "f.png", "--shuffles", "5", "--seed", "8"},
     {"f.png.provenance.json"}, kStudyInputs, "8"},
    {"Report", {"report", "d", "-o", "r.html"}, {"r.html.provenance.json"}, kStudyInputs, "null"},
    {"Simulate",
     {"simulate", "-o", "sim.csv", "--plants", "2", "--organs", "12", "--temperature", "0.1",
      "--seed", "4"},
     {"sim.csv.provenance.json", "sim.csv.truth.csv.provenance.json"}, {}, "4"},
    {"SimulateFromAModel",
     {"simulate", "-o", "sim.csv", "--plants", "2", "--organs", "12", "--temperature", "0.1",
      "--model", "d"},
     {"sim.csv.provenance.json", "sim.csv.truth.csv.provenance.json"}, {"d/view.v"}, "1"},
    {"Fit",
     {"fit", "d", "-o", "fo", "--fix", "alpha=2.5", "--fix", "beta=0.4", "--fix", "Distance=0.12"},
     {"fo/provenance.json"}, kStudyInputs, "null"},
    {"Order", {"order", "d", "-o", "d2", "--csv", "o.csv"},
     {"o.csv.provenance.json", "d2/provenance.json"}, kStudyInputs, "null"},
    {"Sweep", {"sweep", "d", "grid", "-o", "sw", "--bootstrap", "5", "--seed", "6"},
     {"sw/provenance.json"},
     {"d/view.v", "d/input.txt", "d/records.csv", "d/divergences.csv", "d/pal.map", "sw/grid.txt"},
     "6"},
};

class ProvenanceOfCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ProvenanceOfCommands, IsBesideEveryOutput) {
  const CommandCase& c = GetParam();
  ModelDir dir;
  const std::string qorstudy = testing_support::binaryDir() + "/qorstudy";
  fs::copy_file(std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv", "stems.csv");
  // Only the sweep reads this, but it is written for all rows to keep one setup.
  dir.write("grid", "[Sweep]\nalpha: 2 3\n");
  // The folder d comes from the program's own import; if that fails nothing below has a meaning,
  // hence the ASSERT.
  ASSERT_EQ(testing_support::runProgram({{qorstudy, "import", "stems.csv", "-o", "d"}}).status, 0);
  // The import above has written a provenance file of its own. Left in place, it would add 1 to
  // the count at the end, and the standard output row would find 1 where it expects 0.
  fs::remove("d/provenance.json");
  std::vector<std::string> argv = {qorstudy};
  argv.insert(argv.end(), c.command.begin(), c.command.end());
  const testing_support::ProgramResult r = testing_support::runProgram({argv, dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string commandLine;
  // Rebuilds the list as the JSON has it, separated by ", ". The first entry is the full path the
  // program was started with, not the bare "qorstudy".
  for (const std::string& a : argv) commandLine += (commandLine.empty() ? "" : ", ") + study::jsonString(a);
  for (const std::string& file : c.provenance) {
    ASSERT_TRUE(dir.exists(file)) << file;
    const std::string text = dir.read(file);
    EXPECT_NE(text.find("\"version\": \"" + std::string(core::kVersion) + "\""), std::string::npos);
    EXPECT_NE(text.find("\"command_line\": [" + commandLine + "]"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\"seed\": ") + c.seed + ","), std::string::npos) << text;
    std::size_t inputs = 0;
    // Counts the input objects by their opening key. With the exact number fixed and each expected
    // path looked up below, an input too many is noticed as well as one left out.
    for (std::size_t at = text.find("{\"role\""); at != std::string::npos;
         at = text.find("{\"role\"", at + 1))
      ++inputs;
    EXPECT_EQ(inputs, c.inputs.size()) << text;
    // A sweep names its files by their absolute paths, as its manifest does.
    for (const std::string& input : c.inputs) {
      // Computed after the run, so it also relies on the command leaving its inputs as they were.
      // It starts right where the path ends, which ties the digest to that path.
      const std::string digest = ", \"bytes\": " + std::to_string(fs::file_size(input)) +
                                 ", \"sha256\": \"" + study::sha256OfFile(input) + "\"";
      EXPECT_TRUE(
          text.find("\"path\": " + study::jsonString(input) + digest) != std::string::npos ||
          text.find("\"path\": " + study::jsonString(fs::absolute(input).string()) + digest) !=
              std::string::npos)
          << input << " in " << text;
    }
  }
  std::size_t written = 0;
  // Searching for a part of the path finds both "provenance.json" in a folder and
  // "m.csv.provenance.json" beside a file, so one written in an unexpected place is counted too.
  for (const auto& e : fs::recursive_directory_iterator("."))
    written += e.path().string().find("provenance.json") != std::string::npos;
  EXPECT_EQ(written, c.provenance.size());
}

INSTANTIATE_TEST_SUITE_P(Provenance, ProvenanceOfCommands, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// The page must carry the same facts as the provenance file: version, seed and digests.
TEST(Provenance, TheReportShowsTheDigestsOfWhatItReports) {
  ModelDir dir;
  const std::string qorstudy = testing_support::binaryDir() + "/qorstudy";
  ASSERT_EQ(testing_support::runProgram(
                {{qorstudy, "import", std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv", "-o", "d"}})
                .status,
            0);
  const auto r = testing_support::runProgram({{qorstudy, "report", "d", "-o", "r.html", "--shuffles", "5", "--seed", "2"}, dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = dir.read("r.html");
  // The leading ">" lets the heading's tag have attributes.
  EXPECT_NE(page.find(">Provenance</h2>"), std::string::npos);
  EXPECT_NE(page.find("qorstudy version " + std::string(core::kVersion)), std::string::npos);
  EXPECT_NE(page.find("seed: 2"), std::string::npos);
  // Hashes the files again and looks for the digests alone, wherever the page puts them.
  for (const std::string& input : kStudyInputs)
    EXPECT_NE(page.find(study::sha256OfFile(input)), std::string::npos) << input;
}

}  // namespace
