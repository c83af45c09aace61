// qorstudy simulate: stems grown from the field model, as a long table to import.

#include <iostream>
#include <memory>

#include "study/atomic_file.h"
#include "study/command_line.h"
#include "study/commands.h"
#include "study/inference/simulate.h"
#include "study/inference_options.h"

namespace study {

namespace {

// The defaults quoted in this text repeat the fallback values that simulateCommand passes when it
// reads the options, so a change to one needs the same change in the other. As a raw string, it is
// printed with exactly these line breaks.
const char* const kHelp = R"(Usage: qorstudy simulate -o TABLE --plants N --organs M --temperature T [options]

Grows N stems of M organs each from the field model: each new organ is placed by a draw
from the placement law given the organs below it (the inhibition of the same window of
older organs that the analysis takes; T = 0: at the least-inhibited ring point), ages
one plastochron apart. Writes TABLE, the long table `qorstudy import` reads
(PlantID,angles,Internodes, base first, divergences in degrees), and TABLE.truth.csv
with each organ's recorded and true position, age and angle, and the settings.

Options:
  --model DIR          the parameters of DIR/view.v (default: the bundled example's)
  --set Key=Value      override a parameter (repeatable): alpha, beta, Distance, MaxPrims, ...
  --temperature T      the placement law's temperature, at least 0
  --lapse E            share of organs placed uniformly at random, in [0, 1) (default 0)
  --permutations P     probability that a pair of consecutive organs is swapped in the
                       recorded order (default 0)
  --plastochron A      age between consecutive organs (default 1)
  --plastochron-sd S   standard deviation of each plastochron (default 0)
  --seed S             the random numbers' seed (default 1); the stems do not depend on --jobs
  --jobs N             threads (default: every processor)
  --help               this text
)";

}  // namespace

// Works in two stages with separate exit codes: a StudyError while the arguments are read returns
// 2, and one while the stems are grown or written returns 1. Success and --help return 0.
int simulateCommand(const std::vector<std::string>& args) {
  // Held by pointer because the command line is built inside the first try block but is still
  // needed in the second, for the model and its overrides.
  std::unique_ptr<CommandLine> cl;
  inference::SimulationSettings s;
  std::string table;
  int jobs = 0;
  try {
    cl = std::make_unique<CommandLine>(
        args,
        std::set<std::string>{"-o", "--plants", "--organs", "--set", "--temperature", "--lapse",
                              "--permutations", "--plastochron", "--plastochron-sd", "--seed",
                              "--jobs", "--model"},
        std::set<std::string>{"--help", "-h"}, std::set<std::string>{"--set"});
    // Tested before the required options, so that --help works on its own.
    if (cl->has("--help") || cl->has("-h")) {
      std::cout << kHelp;
      return 0;
    }
    if (!cl->positional().empty())
      throw StudyError("unexpected argument " + cl->positional().front() + " (see --help)");
    // Since these four must be present, the fallback values given for them in the reads below
    // never take effect.
    for (const char* needed : {"-o", "--plants", "--organs", "--temperature"})
      if (!cl->has(needed)) throw StudyError(std::string(needed) + " is needed (see --help)");
    table = cl->value("-o");
    // The last argument is the smallest value accepted: one plant, but two organs, since a
    // divergence lies between two consecutive organs.
    const long long plants = cl->integer("--plants", 1, 1), organs = cl->integer("--organs", 2, 2);
    if (plants > 1000000 || organs > 1000000)
      throw StudyError("--plants and --organs are at most 1000000");
    // Narrowing to int loses nothing here, because both counts were held to 1000000 while still
    // long long.
    s.plants = static_cast<int>(plants);
    s.organs = static_cast<int>(organs);
    s.temperature = realOption(*cl, "--temperature", 0);
    s.lapse = realOption(*cl, "--lapse", 0);
    s.permutations = realOption(*cl, "--permutations", 0);
    s.plastochron = realOption(*cl, "--plastochron", 1);
    s.plastochronSd = realOption(*cl, "--plastochron-sd", 0);
    s.seed = static_cast<std::uint64_t>(cl->integer("--seed", 1, 0));
    // A typed value must be at least 1, so 0 can stand for "not given" and leave the number of
    // threads to the simulation.
    jobs = static_cast<int>(cl->integer("--jobs", 0, 1));
  } catch (const StudyError& e) {
    std::cerr << "qorstudy simulate: " << e.what() << "\n";
    return 2;
  }
  try {
    // Parameters are read in the second stage, so a StudyError from the model directory or from a
    // --set value gives exit code 1, not 2.
    const StudyParameters p = commandParameters(*cl, cl->value("--model"));
    const auto plants = inference::simulateStems(p, s, jobs);
    // Writing starts after all the stems have been grown, so an error in the parameters or the
    // simulation leaves both output paths untouched. The table and the truth file are made from
    // the same plants and therefore describe the same stems.
    writeFileAtomically(table, inference::stemsTableText(plants));
    writeFileAtomically(table + ".truth.csv", inference::truthTableText(plants, p, s));
    std::cerr << "simulated " << s.plants << " plants of " << s.organs << " organs: " << table
              << ", " << table << ".truth.csv\n";
    return 0;
  } catch (const StudyError& e) {
    std::cerr << "qorstudy simulate: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace study
