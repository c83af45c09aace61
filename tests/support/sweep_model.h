#pragma once
// The model directories of the sweep tests: the bundled example's parameters, palette
// and records (examples/, QOR_EXAMPLES_DIR), cut to a few records.

#include <string>
#include <vector>

#include "support/program.h"

namespace testing_support {

// qorstudy (of this build) with `args`, `env` changes as runProgram takes them, and a
// timeout of two minutes.
ProgramResult runQorstudy(const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {});

// Makes `dir` a model directory: examples/view.v (with RingPoints set to `ringPoints`
// unless it is 0), examples/pal.map, and records first .. first + count - 1 (from 1)
// of examples/input.txt as input.txt.
void writeExampleModel(const std::string& dir, int ringPoints, int first, int count);

// The whole of the file at `path` (empty when it cannot be read).
std::string fileText(const std::string& path);

}  // namespace testing_support
