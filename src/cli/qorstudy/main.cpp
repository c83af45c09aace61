// qorstudy: measured phyllotaxis data through the model's analysis. The subcommands
// are in commands.h and sweep_commands.h, each declaring its options with command.h;
// what they run is in the study and sweep libraries (src/study, src/sweep).

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/version.h"
#include "cli/qorstudy/commands.h"
#include "core/shown_text.h"
#include "cli/qorstudy/sweep_commands.h"
#include "study/provenance.h"

namespace {

// Printed to standard output when help is asked for, and to standard error after a missing or
// unknown command. The names listed here are plain text, so a command added to run needs its line
// here too.
const char* const kHelp = R"(Usage: qorstudy COMMAND [options]

  import   measured tables (CSV/TSV long tables, JSON measures) to a model directory
  measure  per-organ measures of a model directory's analyses, summary, null model
  plot     figures (PNG or PDF) of a record, of one organ's ring, of the summary
  report   the whole study as one self-contained HTML page: data, parameters,
           summary, figures
  simulate stems grown from the field model, as a table to import
  fit      the field model's parameters by maximum likelihood, against a fixed-angle clock
  order    organs recorded out of initiation order found, the records put back in order
  sweep    every parameter set of a grid, locally or as a Slurm job array; the best set
  sweep-shard, sweep-merge   the parts of a sweep that a Slurm job runs

qorstudy COMMAND --help describes each; qorstudy --version prints the version.
)";

// The command's status; what a command did not catch ends it with status 1 and the
// reason, never with an abort.
int run(const std::string& command, const std::vector<std::string>& args) {
  // A matching branch returns the command's own status unchanged, so a status such as 3 from
  // measure reaches the shell.
  try {
    if (command == "import") return study::importCommand(args);
    if (command == "measure") return study::measureCommand(args);
    if (command == "plot") return study::plotCommand(args);
    if (command == "report") return study::reportCommand(args);
    if (command == "simulate") return study::simulateCommand(args);
    if (command == "fit") return study::fitCommand(args);
    if (command == "order") return study::orderCommand(args);
    if (command == "sweep") return sweep::sweepCommand(args);
    if (command == "sweep-shard") return sweep::sweepShardCommand(args);
    if (command == "sweep-merge") return sweep::sweepMergeCommand(args);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand before the general
    // one, which would otherwise take it and print only what().
    std::cerr << "qorstudy " << command << ": not enough memory for this run\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "qorstudy " << command << ": " << e.what() << "\n";
    return 1;
  }
  // A negative value tells main that no command has this name, so a command itself must return 0
  // or more.
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  study::setCommandLine(argc, argv);
  // What follows the command's name: for "qorstudy plot DIR -o a.png" argc is 5 and args holds the
  // three texts from argv + 2. When argc is 1 the range starts at its own end and is empty.
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  // Commands are tried first; --version and the help words match none of them, come back as -1 and
  // are handled below.
  if (const int status = run(command, args); status >= 0) return status;

  if (command == "--version") {
    std::cout << "qorstudy " << core::kVersion << "\n";
    return 0;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kHelp;
    return 0;
  }
  // An empty first argument gets the same message as no argument, since both leave command empty.
  std::cerr << (command.empty() ? std::string("qorstudy: a command is needed")
                                : "qorstudy: unknown command " + core::bare(command))
            << "\n\n"
            << kHelp;
  return 2;
}
