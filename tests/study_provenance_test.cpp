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

namespace fs = std::filesystem;
using testing_support::ModelDir;

namespace {

// Checks the record kept of how an output was made, from its parts up to the file on disk. File
// digests and JSON strings are tested alone first, then the whole text that provenanceJson gives
// for a Provenance filled by hand, and last what writeProvenance puts beside an output. That last
// step needs setCommandLine called before it, because the command line is not among
// writeProvenance's arguments. The tests name files relative to the current directory, so those
// that touch files make a ModelDir first.
struct DigestCase {
  const char* name;
  std::string content;
  const char* sha256;
};

// TwoBlocks is 56 bytes long: SHA-256 adds at least 9 bytes of padding and length, and 65 no
// longer fit in one block of 64. MillionA makes 15 full pieces and a last one of 16960 bytes, so a
// short final read is covered too.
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
  ModelDir dir;
  dir.write("f", c.content);
  EXPECT_EQ(study::sha256OfFile("f"), c.sha256);
  // The path comes first and the role second, while InputDigest itself starts with the role. Both
  // are strings, so the compiler would not notice a swap.
  const study::InputDigest d = study::digestInput({"f", "the input file"});
  EXPECT_EQ(d.kind, study::InputDigest::Kind::File);
  EXPECT_EQ(d.bytes, c.content.size());
  EXPECT_EQ(d.sha256, c.sha256);
}

INSTANTIATE_TEST_SUITE_P(Provenance, ProvenanceDigest, ::testing::ValuesIn(kDigests),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is a std::string and not a C string, because one case holds a zero byte.
struct StringCase {
  const char* name;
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
  EXPECT_EQ(study::jsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Provenance, ProvenanceString, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Provenance, HoldsEveryField) {
  study::Provenance p;
  p.commandLine = {"qorstudy", "measure", "d", "-o", "m.csv", "--seed", "7"};
  p.workingDirectory = "/home/a";
  p.date = "2026-12-21T22:40:05Z";
  p.seed = 7;
  p.output = "m.csv";
  // One input of each kind. Only the file is written with its size and digest; for the other two a
  // flag takes their place, and the 0 and the empty digest given here must not appear.
  p.inputs = {{"the model's input file", "d/input.txt", study::InputDigest::Kind::File, 3,
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
              {"the records' plant names", "d/records.csv", study::InputDigest::Kind::Missing, 0, ""},
              {"the model directory", "d", study::InputDigest::Kind::Folder, 0, ""}};
  // Compares the whole text, so the order of the fields, the indentation and the last line break
  // are all fixed. A new field in the file has to be added here as well.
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
  // A run without a seed keeps the field and writes null, and an empty list of inputs stays on one
  // line.
  p.seed.reset();
  p.inputs.clear();
  const std::string text = study::provenanceJson(p);
  EXPECT_NE(text.find("\"seed\": null,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"inputs\": []\n}\n"), std::string::npos) << text;
}

struct PlaceCase {
  const char* name;
  const char* output;
  study::OutputKind kind;
  const char* written;
};

// A file's provenance adds its ending to the full name, extension included, so outputs that differ
// only in extension do not share one. A folder's goes inside it under a fixed name.
const PlaceCase kPlaces[] = {
    {"FileBesideIt", "m.csv", study::OutputKind::File, "m.csv.provenance.json"},
    {"FileInAFolder", "out/s.csv", study::OutputKind::File, "out/s.csv.provenance.json"},
    {"FolderInsideIt", "out", study::OutputKind::Folder, "out/provenance.json"},
};

class ProvenancePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ProvenancePlace, IsWrittenWholeBesideTheOutput) {
  const PlaceCase& c = GetParam();
  ModelDir dir;
  // Made in every case, though m.csv does not need it; being a folder, it does not add to the
  // count of files at the end.
  fs::create_directory("out");
  dir.write("in.txt", "abc");
  const char* argv[] = {"qorstudy", "measure", "-o", c.output};
  // The count must match the array, which has no closing null pointer as main's argv has.
  study::setCommandLine(4, argv);
  // The output itself is not written first: its name and kind are enough. The input called gone
  // does not exist, and must be recorded as missing without stopping the rest.
  study::writeProvenance(c.output, c.kind, {{"in.txt", "the input file"}, {"gone", "absent"}}, 9);
  EXPECT_EQ(study::provenancePath(c.output, c.kind), c.written);
  ASSERT_TRUE(dir.exists(c.written));
  const std::string text = dir.read(c.written);
  EXPECT_NE(text.find(std::string("\"command_line\": [\"qorstudy\", \"measure\", \"-o\", \"") +
                      c.output + "\"]"),
            std::string::npos)
      << text;
  // Going through jsonString adds the quotes and escapes, so the check holds whatever the
  // directory is called.
  EXPECT_NE(text.find("\"working_directory\": " + study::jsonString(fs::current_path().string())),
            std::string::npos);
  // Only the form of the date can be checked, since the clock sets it. Seconds may begin with 6,
  // which admits a leap second.
  EXPECT_TRUE(std::regex_search(text, std::regex("\"date\": \"20[0-9]{2}-[01][0-9]-[0-3][0-9]T"
                                                 "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z\"")))
      << text;
  EXPECT_NE(text.find("\"seed\": 9,"), std::string::npos);
  // The input holds abc, so its digest is the one in the Abc case above.
  EXPECT_NE(text.find("\"path\": \"in.txt\", \"bytes\": 3, \"sha256\": "
                      "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"path\": \"gone\", \"missing\": true"), std::string::npos);
  // Nothing but the output's folder, the input and the provenance.
  std::size_t files = 0;
  // Each regular file adds 1 and a folder 0. The two are in.txt and the provenance, so a temporary
  // file left behind would make three.
  for (const auto& e : fs::recursive_directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

INSTANTIATE_TEST_SUITE_P(Provenance, ProvenancePlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
