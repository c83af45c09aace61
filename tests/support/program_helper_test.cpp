// The tests' way of running programs: a program that hangs is killed at its time limit,
// and the log says where it was stuck.

#include <gtest/gtest.h>

#include <string>

#include "support/program.h"

using testing_support::ProgramResult;
using testing_support::runProgram;

namespace {

TEST(RunProgram, KillsAHungProgramAndShowsWhereItHung) {
  const ProgramResult r = runProgram({{"sleep", "600"}, "", {}, 1});
  EXPECT_EQ(r.status, 128 + 9);
  EXPECT_NE(r.err.find("[sleep was still running after 1 s and was killed; its threads then:]\n"),
            std::string::npos)
      << r.err;
  // With gdb: the stack of the sleeping thread; without: the reason there is none.
  const bool stack = r.err.find("Thread 1") != std::string::npos &&
                     r.err.find("sleep") != std::string::npos;
  const bool reason = r.err.find("(gdb ") != std::string::npos;
  EXPECT_TRUE(stack || reason) << r.err;
}

TEST(RunProgram, LeavesTheOutputOfAProgramThatEndsAlone) {
  const ProgramResult r = runProgram({{"sh", "-c", "echo out; echo err >&2; exit 3"}});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
}

}  // namespace
