#pragma once
// Runs a program and collects its exit status and output.

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs `argv` in directory `cwd` (empty: the current one) with `extraEnv`
// ("NAME=value", or "NAME" alone to remove it) and no standard input. A program still
// running after `timeoutSeconds` is killed and reported with status 128 + SIGKILL.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                         const std::vector<std::string>& extraEnv = {},
                         int timeoutSeconds = 60);

}  // namespace testing_support
