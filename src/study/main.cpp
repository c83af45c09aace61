// qorstudy: measured phyllotaxis data through the model's analysis. The subcommands
// are in commands.h; the study's parts are the qorstudy_parts and qorstudy_plots libraries.

#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "sweep_commands.h"

namespace {

// Printed as it stands, both on request and after a usage error; a command added to main needs its
// line here too.
const char* const kHelp = R"(Usage: qorstudy COMMAND [options]

  import   measured tables (CSV/TSV long tables, JSON measures) to a model directory
  measure  per-organ measures of a model directory's analyses, summary, null model
  plot     figures (PNG or PDF) of a record, of one organ's ring, of the summary
  order    organs recorded out of initiation order found, the records put back in order
  sweep    every parameter set of a grid, locally or as a Slurm job array; the best set
  sweep-shard, sweep-merge   the parts of a sweep that a Slurm job runs

qorstudy COMMAND --help describes each.
)";

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name and the command, so `qorstudy plot a b` passes on {a, b}. With no
  // command the list is empty.
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  // Each subcommand's return value becomes the exit status of the process.
  if (command == "import") return study::importCommand(args);
  if (command == "measure") return study::measureCommand(args);
  if (command == "plot") return study::plotCommand(args);
  if (command == "order") return study::orderCommand(args);
  if (command == "sweep") return sweep::sweepCommand(args);
  if (command == "sweep-shard") return sweep::sweepShardCommand(args);
  if (command == "sweep-merge") return sweep::sweepMergeCommand(args);

  // Help that was asked for goes to standard output with status 0.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kHelp;
    return 0;
  }
  // Reached by a missing or an unknown command. The message and help go to standard error, so
  // piped output receives none of it, and status 2 lets a script notice.
  std::cerr << (command.empty() ? std::string("qorstudy: a command is needed")
                                : "qorstudy: unknown command " + command)
            << "\n\n"
            << kHelp;
  return 2;
}
