// The model's output file: never one of its own files, never written by two runs at
// once, whole records only when a write fails, and a FIFO as a stream in either
// direction.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/model.h"
#include "support/model_dir.h"
#include "support/program.h"

using testing_support::binaryDir;
using testing_support::CoutCapture;
using testing_support::ErrCapture;
using testing_support::ModelDir;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;

namespace {

const std::string kInput = "7 0 137.5 1 137.5 2\n8 0 137.5 1 137.5 2\n";
const std::string kHeader = "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n";

enum class Link { None, Symbolic, Hard };

struct RefusalCase {
  const char* name;
  const char* outFile;
  Link link;           // outFile made a link to input.txt
  const char* refused; // the file named in the refusal, or nullptr when written
};

const RefusalCase kRefusals[] = {
    {"TheInputFile", "input.txt", Link::None, "input file"},
    {"TheInputFileByAnotherPath", "./input.txt", Link::None, "input file"},
    {"TheParameterFile", "view.v", Link::None, "parameter file"},
    {"ThePaletteFile", "pal.map", Link::None, "palette file"},
    {"ASymbolicLinkToTheInput", "link.csv", Link::Symbolic, "input file"},
    {"AHardLinkToTheInput", "hard.csv", Link::Hard, "input file"},
    {"AFileOfItsOwn", "out.csv", Link::None, nullptr},
};

class RefusedOutFile : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOutFile, LeavesTheFileAloneAndTheStepsGoOn) {
  const RefusalCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(kInput, {{"OutFile", c.outFile}});
  if (c.link == Link::Symbolic) std::filesystem::create_symlink("input.txt", c.outFile);
  if (c.link == Link::Hard) std::filesystem::create_hard_link("input.txt", c.outFile);
  const std::string before = dir.read(c.outFile);
  ErrCapture err;
  CoutCapture out;
  {
    MyModel m(nullptr);
    for (int i = 0; i < 6; ++i) m.step();
  }
  // Four analyses, on standard output whatever happens to the file.
  const std::string lines = out.text();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
  if (c.refused) {
    EXPECT_EQ(err.text(), std::string("MyModel: output file \"") + c.outFile +
                              "\" is the model's " + c.refused +
                              "; it is left as it is and no result record is written\n");
    EXPECT_EQ(dir.read(c.outFile), before);
  } else {
    EXPECT_EQ(err.text(), "");
    const std::string csv = dir.read(c.outFile);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
  }
}

INSTANTIATE_TEST_SUITE_P(OutputFile, RefusedOutFile, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

std::string qorhost() { return binaryDir() + "/qorhost"; }

ProgramResult run(std::vector<std::string> argv) {
  ProgramOptions options;
  options.argv = std::move(argv);
  return testing_support::runProgram(options);
}

// qorhost runs the model of --set and --output on a private copy of view.v, where the
// model cannot recognise the directory's own files: qorhost refuses those outputs itself.
struct HostRefusalCase {
  const char* name;
  std::vector<std::string> args;  // "DIR" stands for the model directory
  const char* outFile;            // view.v's OutFile
  Link link;                      // link.csv / hard.csv made a link to `target`
  const char* target;             // the file that must stay as it is
  const char* refused;            // the file named in the refusal
  int status;
};

const HostRefusalCase kHostRefusals[] = {
    {"OutputIsTheParameterFile", {"--output", "DIR/view.v"}, "out.csv", Link::None, "view.v",
     "parameter file", 2},
    {"OutputIsThePaletteFile", {"--output", "DIR/pal.map"}, "out.csv", Link::None, "pal.map",
     "palette file", 2},
    {"OutputIsTheInputFile", {"--output", "DIR/input.txt"}, "out.csv", Link::None, "input.txt",
     "input file", 2},
    {"OutputByAnotherPath", {"--output", "DIR/./view.v"}, "out.csv", Link::None, "view.v",
     "parameter file", 2},
    {"OutputASymbolicLinkToTheParameterFile", {"--output", "DIR/link.csv"}, "out.csv",
     Link::Symbolic, "view.v", "parameter file", 2},
    {"OutputAHardLinkToTheParameterFile", {"--output", "DIR/hard.csv"}, "out.csv", Link::Hard,
     "view.v", "parameter file", 2},
    {"SetOutFileToTheParameterFile", {"--set", "OutFile=view.v"}, "out.csv", Link::None,
     "view.v", "parameter file", 2},
    {"SetOutFileToThePaletteFile", {"--set", "OutFile=pal.map"}, "out.csv", Link::None,
     "pal.map", "palette file", 2},
    {"SetOutFileByAnotherPath", {"--set", "OutFile=./input.txt"}, "out.csv", Link::None,
     "input.txt", "input file", 2},
    {"SetOutFileToASymbolicLink", {"--set", "OutFile=link.csv"}, "out.csv", Link::Symbolic,
     "pal.map", "palette file", 2},
    {"ViewVsOwnOutFileUnderAnotherKeysEdit", {"--set", "alpha=2"}, "view.v", Link::None,
     "view.v", "parameter file", 1},
};

class HostRefusedOutFile : public ::testing::TestWithParam<HostRefusalCase> {};

TEST_P(HostRefusedOutFile, LeavesTheFileAloneAndRunsNothing) {
  const HostRefusalCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(kInput, {{"OutFile", c.outFile}});
  if (c.link == Link::Symbolic) std::filesystem::create_symlink(c.target, "link.csv");
  if (c.link == Link::Hard) std::filesystem::create_hard_link(c.target, "hard.csv");
  const std::string before = dir.read(c.target);
  std::vector<std::string> argv = {qorhost(), "--batch", "--steps", "6"};
  std::string named;  // the output file as qorhost resolves it
  for (std::string a : c.args) {
    if (a.rfind("DIR/", 0) == 0) a = dir.path() + a.substr(3);
    argv.push_back(a);
    if (a.rfind("OutFile=", 0) == 0) named = dir.path() + "/" + a.substr(8);
    if (a.rfind(dir.path(), 0) == 0) named = a;
  }
  if (named.empty()) named = dir.path() + "/" + c.outFile;
  argv.push_back(dir.path());
  const ProgramResult r = run(argv);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, "qorhost: output file \"" + named + "\" is the model's " + c.refused +
                       "; it is left as it is and the model is not run\n");
  EXPECT_EQ(r.out, "") << "no step was taken";
  EXPECT_EQ(dir.read(c.target), before);
  EXPECT_FALSE(dir.exists("out.csv"));
}

INSTANTIATE_TEST_SUITE_P(OutputFile, HostRefusedOutFile, ::testing::ValuesIn(kHostRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A second run on the same directory, while a model there holds its output file. The
// file is read only afterwards: closing a file of its own drops the process's lock
// that tells the second run who the first is (the lock that keeps it out stays).
TEST(OutputFile, ASecondRunRefusesAndNamesTheFirst) {
  ModelDir dir;
  dir.writeModel(kInput);
  CoutCapture out;
  ErrCapture err;
  MyModel first(nullptr);
  first.step();
  const auto second = run({qorhost(), "--batch", "--quiet", "--steps", "6", dir.path()});
  EXPECT_NE(second.err.find("MyModel: output file \"out.csv\" is being written by another run "
                            "(process " + std::to_string(getpid()) +
                            "); this run leaves it alone and writes no result record\n"),
            std::string::npos)
      << second.err;
  const std::string csv = dir.read("out.csv");
  EXPECT_EQ(csv, kHeader + "7,0,2,0.0281699,0.0931346,0.0281699,\n")
      << "the first run's records are untouched";
  first.step();
  EXPECT_EQ(dir.read("out.csv"), csv + "7,1,1,0.0183621,0.134313,0.0219414,\n");
}

// The file may take 512 bytes (ulimit -f 1, in blocks of 512): past them a write
// fails, part-way through a record; the file keeps the records before it whole.
TEST(OutputFile, AFailedWriteLeavesWholeRecords) {
  ModelDir dir;
  std::string input;
  for (int i = 0; i < 20; ++i) input += kInput;
  dir.writeModel(input);
  const auto full = run({qorhost(), "--batch", "--quiet", dir.path()});
  const std::string all = dir.read("out.csv");
  ASSERT_GT(all.size(), 1024u);
  const auto cut = run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" --batch --quiet \"$1\"",
                               qorhost(), dir.path()});
  const std::string kept = dir.read("out.csv");
  EXPECT_LE(kept.size(), 512u);
  EXPECT_GT(kept.size(), kHeader.size());
  EXPECT_EQ(kept, all.substr(0, kept.size())) << "a prefix of the whole results";
  EXPECT_EQ(kept.back(), '\n');
  EXPECT_NE(cut.err.find("MyModel: cannot write to output file \"out.csv\"; the result records "
                         "from here on are lost; the file holds the whole records written "
                         "before\n"),
            std::string::npos)
      << cut.err;
  EXPECT_EQ(cut.out, full.out) << "the analysis lines go on";
}

// A FIFO as the output: the run says it waits for a reader; when the reader goes
// after the header, the writes fail as on a full disk and the run goes on.
TEST(OutputFile, AFifoWhoseReaderGoesIsAFailedWrite) {
  ModelDir dir;
  std::string input;
  // More output than a pipe holds, so that writes meet the closed end.
  for (int i = 0; i < 1500; ++i) input += kInput;
  dir.writeModel(input, {{"OutFile", "out.fifo"}});
  ASSERT_EQ(mkfifo("out.fifo", 0600), 0);
  std::string header(kHeader.size(), '\0');
  std::thread reader([&] {
    const int fd = open((dir.path() + "/out.fifo").c_str(), O_RDONLY);
    if (fd < 0) return;
    size_t got = 0;
    while (got < header.size()) {
      const ssize_t n = read(fd, &header[got], header.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
  });
  const auto r = run({qorhost(), "--batch", "--quiet", dir.path()});
  reader.join();
  EXPECT_EQ(header, kHeader);
  EXPECT_NE(r.status, 128 + SIGPIPE);
  EXPECT_EQ(r.err,
            "MyModel: output file \"out.fifo\" is a named pipe (FIFO); waiting for a program to "
            "read from it\n"
            "MyModel: cannot write to output file \"out.fifo\"; the result records from here on "
            "are lost\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4 * 1500) << "every analysis line";
}

// A FIFO as the input: said before the open waits for the writer, then read as a file.
// Being a legitimate stream, it is news and no problem: the run ends with status 0.
TEST(OutputFile, AFifoAsTheInputIsAnnouncedAndRead) {
  ModelDir dir;
  dir.writeModel("");
  std::filesystem::remove("input.txt");
  ASSERT_EQ(mkfifo("input.txt", 0600), 0);
  std::thread writer([&] {
    const int fd = open((dir.path() + "/input.txt").c_str(), O_WRONLY);
    if (fd < 0) return;
    if (write(fd, kInput.data(), kInput.size()) < 0) {
    }
    close(fd);
  });
  const auto r = run({qorhost(), "--batch", "--quiet", "--strict", dir.path()});
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "MyModel: input file \"input.txt\" is a named pipe (FIFO); waiting for a program "
            "to write to it\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
}

}  // namespace
