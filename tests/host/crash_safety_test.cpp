// A batch run killed half-way leaves a CSV file that an uninterrupted run would have
// begun with: the header and whole records, each of them there before its analysis
// line was shown.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QtCore/qtestsupport_core.h>
#include <cstdio>

#include "support/lines.h"
#include "support/model_dir.h"
#include "support/program.h"

using testing_support::BackgroundProgram;
using testing_support::binaryDir;
using testing_support::linesOf;
using testing_support::ModelDir;
using testing_support::ProgramResult;
using testing_support::runProgram;

namespace {

// Six thousand records of twelve primordia: some 66,000 result records.
std::string longInput() {
  std::string input;
  for (int r = 0; r < 6000; ++r) {
    input += std::to_string(r) + " 0";
    for (int i = 1; i < 12; ++i)
      input += " " + std::to_string(130 + (r * 7 + i * 3) % 15) + ".5 " + std::to_string(i);
    input += "\n";
  }
  return input;
}

long sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Killed once the file holds this percentage of its whole length.
class KilledRun : public ::testing::TestWithParam<int> {};

TEST_P(KilledRun, LeavesAPrefixOfWholeRecords) {
  const int percent = GetParam();
  ModelDir dir;
  dir.writeModel(longInput(), {{"RingPoints", "64"}});
  const std::string qorhost = binaryDir() + "/qorhost";
  const ProgramResult whole = runProgram(
      {{qorhost, "--batch", "--quiet", "--idle", "100", dir.path()}, "", {"DISPLAY"}, 300});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string reference = dir.read("out.csv");
  ASSERT_GT(reference.size(), 1000000u);

  {
    std::remove((dir.path() + "/out.csv").c_str());
    BackgroundProgram run({{qorhost, "--batch", "--quiet", dir.path()}, "", {"DISPLAY"}});
    const long threshold = static_cast<long>(reference.size()) * percent / 100;
    EXPECT_TRUE(QTest::qWaitFor([&] { return sizeOf(dir.path() + "/out.csv") >= threshold; },
                                120000));
    run.signal(SIGKILL);
    const ProgramResult r = run.wait(60000);
    ASSERT_EQ(r.status, 128 + SIGKILL) << "the run ended before it could be killed";

    const std::string csv = dir.read("out.csv");
    EXPECT_GE(csv.size(), static_cast<size_t>(threshold));
    EXPECT_LT(csv.size(), reference.size()) << "killed in the middle";
    EXPECT_EQ(reference.compare(0, csv.size(), csv), 0) << "a prefix of the whole run's file";
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n') << "no record is cut short";

    // Each record is in the file before its line is shown, so no line shown lacks
    // its record, and at most the last record lacks its line.
    const std::vector<std::string> records = linesOf(csv);
    std::vector<std::string> shown = linesOf(r.out);
    if (!r.out.empty() && r.out.back() != '\n') shown.pop_back();
    ASSERT_LE(shown.size() + 1, records.size());
    EXPECT_GE(shown.size() + 2, records.size());
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i].substr(0, shown[i].rfind(',') + 1), records[i + 1]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(CrashSafety, KilledRun, ::testing::Values(2, 10, 25),
                         [](const auto& info) { return std::to_string(info.param) + "Percent"; });

}  // namespace
