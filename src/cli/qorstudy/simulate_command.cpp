// qorstudy simulate: stems grown from the field model, as a long table to import.

#include <iostream>
#include <memory>

#include "study/atomic_file.h"
#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/inference/simulate.h"
#include "study/provenance.h"
#include "cli/qorstudy/inference_options.h"
#include "cli/qorstudy/study_command.h"

namespace study {

namespace {

const char* const kDescription = R"(Grows N stems of M organs each from the field model: each new organ is placed by a draw
from the placement law given the organs below it (the inhibition of the same window of
older organs that the analysis takes; T = 0: at the least-inhibited ring point), ages
one plastochron apart. Writes TABLE, the long table `qorstudy import` reads
(PlantID,angles,Internodes, base first, divergences in degrees), and TABLE.truth.csv
with each organ's recorded and true position, age and angle, and the settings.)";

}  // namespace

// Declarations and checks are gathered on `c` first. Then `c.run` gets the arguments and the body,
// which turns the parsed options into settings, grows every stem in memory and only then writes
// the files.
int simulateCommand(const std::vector<std::string>& args) {
  Command c("simulate",
            "qorstudy simulate -o TABLE --plants N --organs M --temperature T [options]",
            kDescription);
  c.value("-o", "TABLE", "the long table to write (and TABLE.truth.csv beside it)");
  // Only the lower bound is given here. The upper one is tested in the last check below.
  c.integer("--plants", "N", "stems to grow, 1 to 1000000", 1);
  c.integer("--organs", "M", "organs per stem, 2 to 1000000", 2);
  c.value("--model", "DIR", "the parameters of DIR/view.v (default: the bundled example's)");
  c.value("--set", "Key=Value",
          "override a parameter (repeatable): alpha, beta, Distance, MaxPrims, ...; the key "
          "must be one view.v has",
          true);
  c.check(checkOverrides);
  c.value("--temperature", "T", "the placement law's temperature, at least 0");
  c.value("--lapse", "E", "share of organs placed uniformly at random, in [0, 1) (default 0)");
  // The share follows from swaps that cannot overlap. A swap starts at a pair with chance x only
  // if the pair before was not swapped, so x = P(1 - x) = P / (1 + P), and each swap displaces two
  // organs. For P = 0.1 that is 0.2 / 1.1 = 18 %. A stem of 30 organs has 29 pairs and about 2.64
  // swaps, so 5.29 of 30 organs, or 17.6 %.
  c.value("--permutations", "P",
          "probability of swapping each pair of consecutive organs in the recorded order, "
          "pairs taken from the base and an organ swapped not swapped again, so that a share "
          "2P / (1 + P) of the organs is out of place: 18 % at P = 0.1, 17.6 % on stems of "
          "30 organs (default 0)");
  c.value("--plastochron", "A", "age between consecutive organs (default 1)");
  c.value("--plastochron-sd", "S", "standard deviation of each plastochron (default 0)");
  c.integer("--seed", "S", "the random numbers' seed (default 1); the stems do not depend on --jobs", 0);
  c.integer("--jobs", "N", "threads, 1 to 4096 (default: every processor)", 1, kMostJobs);
  c.check([](const CommandLine& cl) {
    if (!cl.positional().empty())
      throw StudyError("unexpected argument " + cl.positional().front() + " (see --help)");
  });
  for (const char* needed : {"-o", "--plants", "--organs", "--temperature"})
    c.required(needed, std::string(needed) + " is needed (see --help)");
  // The fallbacks 1 and 2 pass this test, so an option left out is reported as needed and not as
  // out of range. The limit also keeps both counts within int for the casts in the body.
  c.check([](const CommandLine& cl) {
    if (cl.integer("--plants", 1) > 1000000 || cl.integer("--organs", 2) > 1000000)
      throw StudyError("--plants and --organs are at most 1000000");
  });
  return c.run(args, [&](const CommandLine& cl) {
    inference::SimulationSettings s;
    s.plants = static_cast<int>(cl.integer("--plants", 1));
    s.organs = static_cast<int>(cl.integer("--organs", 2));
    s.temperature = realOption(cl, "--temperature", 0);
    s.lapse = realOption(cl, "--lapse", 0);
    s.permutations = realOption(cl, "--permutations", 0);
    s.plastochron = realOption(cl, "--plastochron", 1);
    s.plastochronSd = realOption(cl, "--plastochron-sd", 0);
    s.seed = static_cast<std::uint64_t>(cl.integer("--seed", 1));
    // 0 can only mean that --jobs was not given, since the declared range starts at 1.
    const int jobs = static_cast<int>(cl.integer("--jobs", 0));
    const std::string table = cl.value("-o");
    const StudyParameters p = commandParameters(cl, cl.value("--model"));
    const auto plants = inference::simulateStems(p, s, jobs);
    // Both tables are made from the same `plants`, so the truth table describes exactly the stems
    // in the long table. The suffix is appended to the whole name: stems.csv gives
    // stems.csv.truth.csv.
    writeFileAtomically(table, inference::stemsTableText(plants));
    writeFileAtomically(table + ".truth.csv", inference::truthTableText(plants, p, s));
    // Provenance is written once both tables exist, one record for each, with the same inputs and
    // seed.
    for (const std::string& o : {table, table + ".truth.csv"})
      writeProvenance(o, OutputKind::File, parameterInputs(cl.value("--model")), s.seed);
    std::cerr << "simulated " << s.plants << " plants of " << s.organs << " organs: " << table
              << ", " << table << ".truth.csv\n";
    return 0;
  });
}

}  // namespace study
