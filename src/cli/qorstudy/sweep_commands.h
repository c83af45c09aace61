#pragma once
// The sweep subcommands of qorstudy: sweep, sweep-shard and sweep-merge. Each takes its
// arguments (after the subcommand's name) and returns the exit status: 0 done, 1 the
// data or files could not be used, 2 a bad command line.

#include <string>
#include <vector>

namespace sweep {

int sweepCommand(const std::vector<std::string>& args);
int sweepShardCommand(const std::vector<std::string>& args);
int sweepMergeCommand(const std::vector<std::string>& args);

}  // namespace sweep
