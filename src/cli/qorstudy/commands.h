#pragma once
// The subcommands of qorstudy. Each takes its arguments (after the subcommand's name)
// and returns the exit status: 0 done, 1 the data or files could not be used, 2 a bad
// command line. Messages go to standard error.

#include <string>
#include <vector>

namespace study {

int importCommand(const std::vector<std::string>& args);
int measureCommand(const std::vector<std::string>& args);
int plotCommand(const std::vector<std::string>& args);
int reportCommand(const std::vector<std::string>& args);
int simulateCommand(const std::vector<std::string>& args);
int fitCommand(const std::vector<std::string>& args);
int orderCommand(const std::vector<std::string>& args);

}  // namespace study
