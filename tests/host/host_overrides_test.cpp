// --set and --output give the model other parameters for one run, through a private
// copy of view.v; picture runs leave the results file alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/model_dir.h"
#include "support/program.h"

using testing_support::binaryDir;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;

namespace {

const std::string kInput = "7 0 137.5 1 137.5 2 137.5 3\n8 0 137.5 1 137.5 2\n";
const std::string kOther = "9 0 99.5 1 99.5 2 99.5 3 99.5 4\n";

ProgramResult host(const ModelDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), binaryDir() + "/qorhost");
  args.push_back(dir.path());
  return runProgram({args, "", {"DISPLAY"}});
}

// A row: one key of each type, and where its effect shows.
struct SetCase {
  const char* name;
  const char* key;
  const char* value;
  const char* resultFile;  // the results file of the run, relative to the directory
};

const SetCase kSets[] = {
    {"Real", "alpha", "2.5", "out.csv"},
    {"Integer", "MaxPrims", "2", "out.csv"},
    {"ThreeReals", "BackColor", "0.1 0.2 0.3", "out.csv"},
    {"ColourIndex", "RingColor", "3", "out.csv"},
    {"DebugEcho", "DebugLevel", "2", "out.csv"},
    {"InputFile", "InFile", "other.txt", "out.csv"},
    {"OutputFile", "OutFile", "other.csv", "other.csv"},
    {"OutputInASubdirectory", "OutFile", "sub/r.csv", "sub/r.csv"},
};

class SetOverride : public ::testing::TestWithParam<SetCase> {};

// A run with --set KEY=VALUE is the run of a view.v that says KEY: VALUE, and view.v
// itself is left as it was.
TEST_P(SetOverride, RunsAsIfViewVSaidIt) {
  const SetCase& c = GetParam();
  ModelDir edited;
  edited.writeModel(kInput, {{c.key, c.value}});
  edited.write("other.txt", kOther);
  std::filesystem::create_directory(edited.path() + "/sub");
  const ProgramResult expected = host(edited, {"--batch", "--steps", "30"});
  ASSERT_EQ(expected.status, 0) << expected.err;

  ModelDir plain;
  plain.writeModel(kInput);
  plain.write("other.txt", kOther);
  std::filesystem::create_directory(plain.path() + "/sub");
  const std::string view = plain.read("view.v");
  const ProgramResult r =
      host(plain, {"--batch", "--steps", "30", "--set", std::string(c.key) + "=" + c.value});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(plain.read(c.resultFile), edited.read(c.resultFile));
  EXPECT_EQ(plain.read("view.v"), view) << "view.v untouched";
  EXPECT_NE(r.err.find(std::string(" (with ") + c.key + "=" + c.value + ")\n"), std::string::npos)
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(HostOverrides, SetOverride, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

// --set edits only keys that view.v has; anything else is refused before the model
// is made, and view.v keeps every byte.
struct UnknownKeyCase {
  const char* name;
  const char* set;
  const char* key;  // the key named in the refusal
};

const UnknownKeyCase kUnknownKeys[] = {
    {"AKeyTheModelDoesNotRead", "PrimSizes=2", "PrimSizes"},
    {"ADifferentCase", "Alpha=2", "Alpha"},
    {"AKeyInACommentOnly", "gamma=1", "gamma"},
    {"ASectionName", "Main=1", "Main"},
};

class UnknownKey : public ::testing::TestWithParam<UnknownKeyCase> {};

TEST_P(UnknownKey, IsABadCommandLine) {
  const UnknownKeyCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(kInput);
  dir.write("view.v", dir.read("view.v") + "# gamma: 3\n");
  const std::string view = dir.read("view.v");
  const ProgramResult r = host(dir, {"--batch", "--steps", "5", "--set", c.set});
  EXPECT_EQ(r.status, 2);
  const std::string start = std::string("qorhost: --set ") + c.key + ": " + dir.path() +
                            "/view.v has no key " + c.key + " (its keys: ";
  EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
  EXPECT_NE(r.err.find("alpha, "), std::string::npos) << "lists the keys: " << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir.exists("out.csv"));
  EXPECT_EQ(dir.read("view.v"), view);
}

INSTANTIATE_TEST_SUITE_P(HostOverrides, UnknownKey, ::testing::ValuesIn(kUnknownKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// --set edits the section the model reads, [Main], in a view.v as editors write them.
struct SectionCase {
  const char* name;
  const char* before;  // bytes before the [Main] view.v, and after it
  const char* after;
  const char* key;
  const char* value;
  int status;  // 0: runs as if [Main] said it; 2: refused
};

const SectionCase kSections[] = {
    {"ByteOrderMark", "\xEF\xBB\xBF", "", "MaxPrims", "2", 0},
    {"AnotherSectionHasTheKeyToo", "", "[Other]\nalpha: 9\n", "alpha", "2.5", 0},
    {"AKeyOfAnotherSectionOnly", "", "[Other]\ngamma: 9\n", "gamma", "2", 2},
    {"AKeyBeforeAnySection", "gamma: 1\n", "", "gamma", "2", 2},
};

class SetSection : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SetSection, EditsTheModelsSection) {
  const SectionCase& c = GetParam();
  ModelDir plain;
  plain.writeModel(kInput);
  plain.write("view.v", c.before + plain.read("view.v") + c.after);
  const std::string view = plain.read("view.v");
  const ProgramResult r =
      host(plain, {"--batch", "--steps", "30", "--set", std::string(c.key) + "=" + c.value});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(plain.read("view.v"), view) << "view.v untouched";
  if (c.status != 0) {
    EXPECT_NE(r.err.find(std::string("has no key ") + c.key), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    return;
  }
  ModelDir edited;
  edited.writeModel(kInput, {{c.key, c.value}});
  const ProgramResult expected = host(edited, {"--batch", "--steps", "30"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(plain.read("out.csv"), edited.read("out.csv"));
}

INSTANTIATE_TEST_SUITE_P(HostOverrides, SetSection, ::testing::ValuesIn(kSections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostOverrides, OutputIsRelativeToWhereQorhostStarted) {
  ModelDir dir;
  dir.writeModel(kInput);
  ModelDir elsewhere;
  const ProgramResult r = runProgram({{binaryDir() + "/qorhost", "--batch", "--steps", "30",
                                       "--output", "mine.csv", dir.path()},
                                      elsewhere.path(),
                                      {"DISPLAY"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir.exists("out.csv"));
  const std::string csv = elsewhere.read("mine.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << csv;
}

// Picture runs with a results file of earlier work beside them.
struct PictureCase {
  const char* name;
  std::vector<std::string> args;
  bool replaced;              // out.csv is the new run's
  const char* otherResults;   // a file the results go to instead; empty: none
};

const PictureCase kPictures[] = {
    {"Snapshot", {"--snapshot", "p.png", "--steps", "5"}, false, ""},
    {"SnapshotDir", {"--snapshot-dir", "frames", "--steps", "3"}, false, ""},
    {"KeepOutput", {"--snapshot", "p.png", "--steps", "5", "--keep-output"}, true, ""},
    {"Output", {"--snapshot", "p.png", "--steps", "5", "--output", "pic.csv"}, false, "pic.csv"},
};

class PictureRun : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRun, LeavesResultsAlone) {
  const PictureCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(kInput);
  const std::string earlier = "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n1,0,3,0.1,0.2,0.3,\n";
  dir.write("out.csv", earlier);
  std::vector<std::string> args = {binaryDir() + "/qorhost", "--quiet"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(".");
  // No display and no runtime directory: qorhost provides both, and says nothing of
  // either under --quiet.
  const ProgramResult r = runProgram({args, dir.path(), {"DISPLAY", "XDG_RUNTIME_DIR"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Five steps: the header and four records.
  if (c.replaced) {
    const std::string csv = dir.read("out.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << csv;
  } else {
    EXPECT_EQ(dir.read("out.csv"), earlier) << "the results file is byte for byte as it was";
  }
  if (*c.otherResults) {
    const std::string other = dir.read(c.otherResults);
    EXPECT_EQ(std::count(other.begin(), other.end(), '\n'), 5) << other;
  }
}

// Picture names are bytes, as the command line gives them: not text, they are kept.
TEST(HostPictures, NamesThatAreNotUtf8AreKept) {
  ModelDir dir;
  dir.writeModel(kInput);
  const std::string frames = "frames-\xff/sub", picture = "picture-\xfe.png";
  const ProgramResult r = runProgram({{binaryDir() + "/qorhost", "--quiet", "--snapshot", picture,
                                       "--snapshot-dir", frames, "--steps", "2", "."},
                                      dir.path(),
                                      {"DISPLAY"}});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& f : {picture, frames + "/step-000001.png", frames + "/step-000002.png"})
    EXPECT_EQ(dir.read(f).substr(0, 4), "\x89PNG") << f;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frames-\xff", "input.txt", "pal.map",
                                             picture, "view.v"}));
}

INSTANTIATE_TEST_SUITE_P(HostOverrides, PictureRun, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
