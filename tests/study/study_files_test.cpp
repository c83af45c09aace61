// The files of qorstudy as a careless or hostile user hands them over: devices, FIFOs,
// directories and symbolic links where files belong, outputs that name inputs or each
// other, a full disk, values that cannot be written, and what the messages show of them.
// Each row is run in a fresh directory holding the imported example as d/.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/output_lock.h"
#include "support/model_dir.h"
#include "support/program.h"

namespace fs = std::filesystem;
using testing_support::ModelDir;
using testing_support::ProgramResult;

namespace {

const std::string kMeasured = std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv";

// A row's program: qorstudy with `args`, under `wrapper` (e.g. a file size limit). A
// program that blocks is killed after `seconds`, so it fails its row instead of the
// suite.
ProgramResult qorstudy(const std::vector<std::string>& args,
                       const std::vector<std::string>& wrapper = {}, int seconds = 20) {
  // The wrapper's words come first, so that it is the program started and receives qorstudy with
  // its arguments as its own last arguments.
  std::vector<std::string> argv = wrapper;
  argv.push_back(testing_support::binaryDir() + "/qorstudy");
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::runProgram({argv, "", {}, seconds});
}

// Writes of more than `bytes` fail with EFBIG, as on a full disk.
std::vector<std::string> fileSizeLimit(int bytes) {
  // An ignored signal stays ignored across exec: without the trap, SIGXFSZ would kill qorstudy at
  // the limit; with it, the write fails and qorstudy can report that. "limit" only fills $0, so
  // "$@" begins at prlimit; for 4096 bytes bash ends up running prlimit --fsize=4096 -- qorstudy
  // and its arguments. The limit counts the size a file reaches, not the size of one write.
  return {"bash", "-c", "trap '' XFSZ; exec \"$@\"", "limit", "prlimit",
          "--fsize=" + std::to_string(bytes), "--"};
}

// ASSERT_EQ returns from this helper alone, so the row goes on after a failure. A plain open for
// reading blocks on a FIFO that has no writer, which is what the rows with FIFO inputs guard
// against.
void fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }
// Whatever stands at `path` goes first, since create_symlink fails on an existing name; removing a
// missing one is no error. The target is resolved from the link's own directory, not the working
// one: "../t.csv" at d/input.txt means the t.csv beside d/.
void link(const std::string& target, const std::string& path) {
  fs::remove(path);
  fs::create_symlink(target, path);
}

// A table of the example's size, that a limit of a few kilobytes cuts.
std::string largeTable() {
  // 40 plants of 60 rows each make 2,400 rows of 13 or 14 bytes, about 33 kB with the header. The
  // test process writes the table itself, outside the size limit that qorstudy runs under.
  std::string t = "PlantID,angles\n";
  for (int p = 0; p < 40; ++p)
    for (int i = 0; i < 60; ++i) t += "plant" + std::to_string(p) + ",137.5\n";
  return t;
}

// One run of qorstudy and what it must leave. Relative paths start at the row's directory, which
// is the working directory of both the test and qorstudy.
struct FileCase {
  const char* name;
  std::function<void(const ModelDir&)> setup;  // after d/ is imported
  std::vector<std::string> args;
  std::vector<std::string> wrapper;
  // 2 where an option's value is out of range or not a number, 1 where a file or the work itself
  // is refused or fails, 0 on success.
  int status;
  const char* err;                          // a part of standard error
  std::vector<const char*> unchanged = {};  // files whose bytes the run must not change
  std::vector<const char*> absent = {};     // files the run must not leave behind
};

// Rows leave out `unchanged` and `absent` where they have nothing to check. Some outputs are
// spelled differently from the file they hit, as "./d/input.txt", so comparing the text of the
// paths would not catch them. 1e307 radians times about 57.3 exceeds the largest double, near
// 1.8e308, and becomes inf. The NUL row gives its length, 15 header bytes and 6 more, because a
// plain C string would end at the NUL.
const FileCase kFiles[] = {
    // Reading: regular files only, never blocking.
    {"ImportFromADevice", {}, {"import", "/dev/zero", "-o", "e"}, {}, 1,
     "/dev/zero: is a character device, not a regular file"},
    {"ImportFromAFifo", [](const ModelDir&) { fifo("t.csv"); }, {"import", "t.csv", "-o", "e"}, {}, 1,
     "t.csv: is a named pipe (FIFO), not a regular file"},
    {"ImportJsonFromAFifo", [](const ModelDir&) { fifo("p.json"); },
     {"import", "p.json", "-o", "e"}, {}, 1, "p.json: is a named pipe (FIFO), not a regular file"},
    {"ViewFileLinkedToADevice", [](const ModelDir&) { link("/dev/zero", "d/view.v"); },
     {"measure", "d"}, {}, 1, "d/view.v: is a character device, not a regular file"},
    {"ViewFileIsAFifo", [](const ModelDir&) { fs::remove("d/view.v"); fifo("d/view.v"); },
     {"measure", "d"}, {}, 1, "d/view.v: is a named pipe (FIFO), not a regular file"},
    {"RecordNamesLinkedToADevice", [](const ModelDir&) { link("/dev/zero", "d/records.csv"); },
     {"measure", "d"}, {}, 1, "d/records.csv: is a character device, not a regular file"},
    {"RecordNamesAreAFifo", [](const ModelDir&) { fs::remove("d/records.csv"); fifo("d/records.csv"); },
     {"measure", "d"}, {}, 1, "d/records.csv: is a named pipe (FIFO), not a regular file"},
    {"RecordIdBeyondAnInt", [](const ModelDir& dir) { dir.write("d/records.csv", "record,plant\n1e77,A\n"); },
     {"measure", "d"}, {}, 1, "d/records.csv:2: record \"1e77\" is not an integer"},
    {"InputIsADirectory", {}, {"measure", "d", "--set", "InFile=."}, {}, 1,
     "is a directory, not a regular file"},
    {"InputCannotBeRead", {}, {"measure", "d", "--set", "InFile=/proc/self/mem"}, {}, 1,
     "/proc/self/mem: cannot be read"},
    {"GridIsAFifo", [](const ModelDir&) { fifo("grid.v"); }, {"sweep", "d", "grid.v", "-o", "s"},
     {}, 1, "grid.v: is a named pipe (FIFO), not a regular file"},
    {"FigureOverAFifoReplacesIt", [](const ModelDir&) { fifo("f.png"); },
     {"plot", "d", "--record", "1", "-o", "f.png"}, {}, 0, "plot: f.png"},
    // Outputs that are inputs, or each other.
    {"ImportOverItsOwnTable",
     [](const ModelDir& dir) { dir.write("d/records.csv", "PlantID,angles\nA,130\nA,140\n"); },
     {"import", "d/records.csv", "-o", "d"}, {}, 1,
     "d/records.csv: is the table being imported \"d/records.csv\"", {"d/records.csv", "d/input.txt"}},
    {"ImportThroughALinkToItsTable",
     [](const ModelDir& dir) {
       // Replaces the imported input.txt by a link to the table itself, so writing the import's
       // output through it would overwrite what is being read.
       dir.write("t.csv", "PlantID,angles\nA,130\nA,140\n");
       link("../t.csv", "d/input.txt");
     },
     {"import", "t.csv", "-o", "d"}, {}, 1, "d/input.txt: is the table being imported", {"t.csv"}},
    {"MeasuresOverTheInput", {}, {"measure", "d", "-o", "d/input.txt"}, {}, 1,
     "d/input.txt: is the model's input file", {"d/input.txt"}},
    {"MeasuresOverTheViewFile", {}, {"measure", "d", "-o", "d/view.v"}, {}, 1,
     "d/view.v: is the model's parameter file", {"d/view.v"}},
    {"SummaryOverTheInput", {}, {"measure", "d", "-o", "m.csv", "--summary", "./d/input.txt"}, {}, 1,
     "is the model's input file", {"d/input.txt"}, {"m.csv"}},
    {"MeasuresAndSummaryInOneFile", {}, {"measure", "d", "-o", "x.csv", "--summary", "./x.csv"}, {},
     1, "./x.csv: is also the output -o \"x.csv\"", {}, {"x.csv"}},
    {"MeasuresAndSummaryHardLinked",
     [](const ModelDir& dir) {
       // Two names for one file, with neither path leading to the other: only the file's identity
       // shows the clash, and the old text must survive the refusal.
       dir.write("x.csv", "kept\n");
       fs::create_hard_link("x.csv", "y.csv");
     },
     {"measure", "d", "-o", "x.csv", "--summary", "y.csv"}, {}, 1, "y.csv: is also the output -o",
     {"x.csv"}},
    {"FigureOverTheInput", {}, {"plot", "d", "-o", "d/input.png"}, {}, 0, "plot: d/input.png"},
    // A full disk: the old file stays whole, nothing cut is left.
    {"MeasuresOnAFullDisk", [](const ModelDir& dir) { dir.write("m.csv", "the old measures\n"); },
     {"measure", "d", "-o", "m.csv"}, fileSizeLimit(4096), 1, "m.csv: writing failed: File too large",
     {"m.csv"}},
    {"ReimportOnAFullDisk", [](const ModelDir& dir) { dir.write("t.csv", largeTable()); },
     {"import", "t.csv", "-o", "d"}, fileSizeLimit(16384), 1, "writing failed: File too large",
     {"d/input.txt", "d/records.csv"}},
    {"FigureOnAFullDisk", {}, {"plot", "d", "--record", "1", "-o", "f.png"}, fileSizeLimit(4096), 1,
     "f.png: writing failed: File too large", {}, {"f.png"}},
    {"PdfOnAFullDisk", {}, {"plot", "d", "--record", "1", "-o", "f.pdf"}, fileSizeLimit(4096), 1,
     "f.pdf: writing failed: File too large", {}, {"f.pdf"}},
    // Values that the model's input cannot hold.
    {"JsonAngleBeyondAFiniteDegree",
     [](const ModelDir& dir) { dir.write("p.json", "{\"angles\": [2.4, -1e308, 2.3]}"); },
     {"import", "p.json", "-o", "e"}, {}, 1,
     "p.json:1:18: plant \"p\": angle -1e+308 radians is -inf degrees, not a finite angle", {},
     {"e/input.txt"}},
    {"TableRadiansBeyondAFiniteDegree",
     [](const ModelDir& dir) { dir.write("t.csv", "PlantID,angles\nA,2.4\nA,1e307\n"); },
     {"import", "t.csv", "--units", "radians", "-o", "e"}, {}, 1,
     "t.csv:3: plant \"A\": angle 1e+307 radians is inf degrees", {}, {"e/input.txt"}},
    // Bounds, stated and checked before anything is allocated.
    {"DpiBeyondTheRange", {}, {"plot", "d", "-o", "f.png", "--dpi", "100000"}, {}, 2,
     "--dpi 100000: from 30 to 1200", {}, {"f.png"}},
    {"ShufflesBeyondAnInt", {}, {"measure", "d", "--shuffles", "2147483648"}, {}, 2,
     "--shuffles 2147483648: from 1 to 1000000"},
    {"ShufflesBeyondTheRange", {}, {"measure", "d", "--shuffles", "1000000000"}, {}, 2,
     "--shuffles 1000000000: from 1 to 1000000"},
    {"PlotShufflesBeyondAnInt", {}, {"plot", "d", "-o", "f.png", "--shuffles", "2147483648"}, {}, 2,
     "--shuffles 2147483648: from 1 to 1000000"},
    {"SeedBeyondTheRange", {}, {"measure", "d", "--shuffles", "9", "--seed", "18446744073709551615"},
     {}, 2, "--seed 18446744073709551615: out of range; at least 0"},
    {"NoAnalysisAtAll", [](const ModelDir& dir) { dir.write("d/input.txt", "\n\n"); },
     {"measure", "d", "-o", "m.csv"}, {}, 1, "no analysis: none of the 0 records", {}, {"m.csv"}},
    // Messages show values quoted and cut.
    {"EscapeSequenceInAPlantName",
     [](const ModelDir& dir) { dir.write("t.csv", "PlantID,angles\n\x1b[31mA,x\n"); },
     {"import", "t.csv", "-o", "e"}, {}, 1, "plant \"\\x1b[31mA\": angle \"x\" is not a number"},
    {"NulByteInAValue",
     [](const ModelDir& dir) { dir.write("t.csv", std::string("PlantID,angles\nA,1\0x\n", 21)); },
     {"import", "t.csv", "-o", "e"}, {}, 1, "angle \"1\\x00x\" is not a number"},
    {"LongHeaderIsNotEchoed",
     [](const ModelDir& dir) { dir.write("t.csv", std::string(1 << 20, 'h') + "\nA\n"); },
     {"import", "t.csv", "-o", "e"}, {}, 1,
     "no plant column (PlantID, Plant ID or plant); the table has the columns \"hhhhhhhhhhhhhhhh"},
    {"WideHeaderListedInALine",
     [](const ModelDir& dir) {
       // Columns c0 to c99999: the message lists the first 20, and 100,000 - 20 gives its "99980
       // more".
       std::string header = "c0";
       for (int i = 1; i < 100000; ++i) header += ",c" + std::to_string(i);
       dir.write("t.csv", header + "\n");
     },
     {"import", "t.csv", "-o", "e"}, {}, 1,
     "the table has the columns \"c0\", \"c1\", \"c2\", \"c3\", \"c4\", \"c5\", \"c6\", \"c7\", "
     "\"c8\", \"c9\", \"c10\", \"c11\", \"c12\", \"c13\", \"c14\", \"c15\", \"c16\", \"c17\", "
     "\"c18\", \"c19\" and 99980 more\n"},
    {"ControlBytesInAnOption", {}, {"measure", "d", "--jobs", "\x1b]0;x"}, {}, 2,
     "--jobs \"\\x1b]0;x\": not a whole number"},
};

class FileRow : public ::testing::TestWithParam<FileCase> {};

// The order matters: the import makes d/, the setup then alters it, and the bytes are noted just
// before the run, so `unchanged` means as the setup left them.
TEST_P(FileRow, IsHandledAsItShould) {
  const FileCase& c = GetParam();
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  // An empty std::function throws when called, so rows with `{}` for a setup skip this step.
  if (c.setup) c.setup(dir);
  std::vector<std::string> before;
  for (const char* f : c.unchanged) before.push_back(dir.read(f));
  const ProgramResult r = qorstudy(c.args, c.wrapper);
  EXPECT_EQ(r.status, c.status) << r.err;
  // Standard error carries the success line too, as "plot: f.png", so rows with status 0 are
  // checked the same way.
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 4096u) << "a message repeats what it was given";
  // An escaped name passes: it shows as the four characters of "\x1b" in plain text, while this
  // looks for the raw byte.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
  for (std::size_t i = 0; i < c.unchanged.size(); ++i)
    EXPECT_EQ(dir.read(c.unchanged[i]), before[i]) << c.unchanged[i] << " was changed";
  for (const char* f : c.absent) EXPECT_FALSE(dir.exists(f)) << f << " was left behind";
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
        << e.path() << ": a temporary file was left behind";
  // A FIFO left in place would pass a test for mere existence, so the type is checked.
  if (c.status == 0 && std::string(c.name) == "FigureOverAFifoReplacesIt") {
    EXPECT_TRUE(fs::is_regular_file("f.png"));
  }
}

// Row names become test names unchanged, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(StudyFiles, FileRow, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds the lock of `path` as a running qorhost holds its output's, in this process.
class HeldLock {
 public:
  // No O_TRUNC, so a file already there keeps its bytes; O_CREAT makes one that is not, such as
  // s/.lock. O_CLOEXEC keeps the descriptor out of the qorstudy that is started while the lock is
  // held.
  explicit HeldLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    // EXPECT rather than ASSERT, which returns a value and so cannot be used in a constructor.
    // lockOutput is not called when the open failed.
    EXPECT_TRUE(fd_ >= 0 && core::lockOutput(fd_)) << path;
  }
  ~HeldLock() { ::close(fd_); }

 private:
  // Owned, and closed once by the destructor, which also ends the lock; a copy would close it
  // twice.
  int fd_;
};

TEST(StudyFiles, MeasuresRefuseAFileThatARunningHostWrites) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  dir.write("d/results.csv", "1 2 3\n");
  const HeldLock lock(dir.path() + "/d/results.csv");
  const ProgramResult r = qorstudy({"measure", "d", "-o", "d/results.csv"});
  EXPECT_EQ(r.status, 1);
  // The test process holds the lock, so the message must give this process's own id.
  EXPECT_NE(r.err.find("d/results.csv: is being written by another run (process " +
                       std::to_string(::getpid()) + ")"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("d/results.csv"), "1 2 3\n");
}

TEST(StudyFiles, ASecondSweepIntoOneOutRefusesNamingTheFirst) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  dir.write("grid.v", "[Sweep]\nalpha: 1.5 2.5\n");
  // The sweep's directory must exist before the lock file can be created in it.
  fs::create_directory("s");
  const HeldLock lock(dir.path() + "/s/.lock");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"sweep", "d", "grid.v", "-o", "s"}}) {
    const ProgramResult r = qorstudy(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("s: is being written by another run (process " +
                         std::to_string(::getpid()) + ")"),
              std::string::npos)
        << r.err;
  }
  // The refusal has to come before the sweep writes its manifest.
  EXPECT_FALSE(dir.exists("s/sweep.manifest"));
}

TEST(StudyFiles, APlantNamedWithALineBreakComesBackFromRecordsCsv) {
  ModelDir dir;
  // The first row spells the name with \r\n, the later ones with \n. They must count as one plant,
  // named with \n: otherwise record 1 would carry the \r and the search below would fail. Plant
  // C's rows alternate with them, so a plant's rows need not be adjacent.
  std::string table = "PlantID,angles\n\"A\r\nB\",137.5\n";
  for (int i = 0; i < 12; ++i) table += "\"A\nB\",137.5\nC,137.5\n";
  dir.write("t.csv", table);
  const ProgramResult imported = qorstudy({"import", "t.csv", "-o", "d"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const ProgramResult r = qorstudy({"measure", "d"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n1,\"A\nB\","), std::string::npos) << r.out;
}

TEST(StudyFiles, AJsonFileNamedWithALineBreakNamesItsPlantThroughRecordsCsv) {
  ModelDir dir;
  std::string angles;
  for (int i = 0; i < 12; ++i) angles += std::string(i ? ", " : "") + "2.4";
  dir.write("plant\nA.json", "{\"angles\": [" + angles + "]}");
  const ProgramResult imported = qorstudy({"import", "plant\nA.json", "-o", "d"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The plant is named after the file without its extension, and the line break has to be quoted
  // here for measure to read the name back.
  EXPECT_NE(dir.read("d/records.csv").find("1,\"plant\nA\","), std::string::npos)
      << dir.read("d/records.csv");
  const ProgramResult r = qorstudy({"measure", "d"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n1,\"plant\nA\","), std::string::npos) << r.out;
}

// What a command does not catch itself ends it with status 1 and a message, never with
// an abort: here a damaged manifest that the merge reads.
TEST(StudyFiles, WhatACommandDoesNotCatchEndsItWithStatusOne) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  dir.write("grid.txt", "[Sweep]\nalpha: 1.5 2.5\n");
  ASSERT_EQ(qorstudy({"sweep", "d", "grid.txt", "-o", "s"}).status, 0);
  std::string manifest = dir.read("s/sweep.manifest");
  const std::size_t at = manifest.find("bootstrap: ");
  ASSERT_NE(at, std::string::npos) << manifest;
  // Replaces the line up to its newline, which stays, so the manifest's other lines are untouched.
  manifest.replace(at, manifest.find('\n', at) - at, "bootstrap: abc");
  dir.write("s/sweep.manifest", manifest);
  const ProgramResult r = qorstudy({"sweep-merge", "s"});
  EXPECT_EQ(r.status, 1) << r.err;
  // rfind from position 0 can match only at the start: the message must open with the command's
  // name, where an uncaught exception would put the runtime's own text.
  EXPECT_EQ(r.err.rfind("qorstudy sweep-merge: ", 0), 0u) << r.err;
}

TEST(StudyFiles, APlantLongerThanTheModelReadsIsRefusedAndNothingWritten) {
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "d"}).status, 0);
  const std::string before = dir.read("d/input.txt");
  // 1,500,000 divergences of 16 digits: a record line of about 38 MiB, past the
  // model's 32 MiB.
  std::string table = "PlantID,angles\n";
  // Each row is 19 bytes: "A,", 16 characters of number and the newline. Reserving them all avoids
  // repeated regrowth.
  table.reserve(table.size() + 1500000 * 19);
  for (int i = 0; i < 1500000; ++i) table += "A,123.456789012345\n";
  dir.write("t.csv", table);
  // Seconds in an optimised build; the sanitizers' build takes ten times as long.
  const ProgramResult r = qorstudy({"import", "t.csv", "-o", "d"}, {}, 240);
  EXPECT_EQ(r.status, 1) << r.err;
  // n divergences lie between n + 1 organs, so 1,500,000 rows make 1,500,001.
  EXPECT_NE(r.err.find("plant \"A\" (record 1): 1500001 organs make a line of"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("longer than the 32 MiB the model reads"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("d/input.txt"), before);
}

}  // namespace
