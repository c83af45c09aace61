// qorstudy order: each record's most probable initiation order, its organs' posterior
// probabilities of being out of place, and the records put back in order.

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/number_text.h"
#include "study/order/order_reconstruction.h"
#include "study/order/von_mises.h"
#include "study/provenance.h"
#include "study/study_run.h"

namespace fs = std::filesystem;

namespace study {

namespace {

const char* const kDescription = R"(Finds, in each record of the model directory DIR (as `qorstudy import` writes it), the
organs recorded out of their initiation order: pairs swapped, blocks of three reordered
(an organ moved by up to two places) and pairs initiated at one node. Each divergence
of the initiation order is the canonical angle plus von Mises noise; the noise's
concentration kappa and the rate of permutation per organ are estimated from every
record together unless given. Writes order.csv:
  record,plant,measured_position,reconstructed_position,p_permuted,kind
positions from 0 at the apex (measure's prim), p_permuted the posterior probability
that the organ is out of its regular place, kind one of none, swap2, swap3, coinitiated.
Standard error: per record the organs moved; the angle, kappa and rate.)";

const char* const kFooter = R"(Exit status: 0 done; 3 done, with problems said on standard error (lines of the input
file not read whole, records too short or too large to reorder, an estimate that did
not settle); 1 nothing could be done; 2 a bad command line.)";

double numberOption(const CommandLine& cl, const std::string& name, double low, double high,
                    bool lowIncluded, const std::string& range) {
  const std::string text = cl.value(name);
  const std::optional<double> v = parseNumber(text);
  if (!v || !(lowIncluded ? *v >= low : *v > low) || !(*v <= high) || (name != "--kappa" && *v == high))
    throw CommandLineError(name + " " + text + ": " + range);
  return *v;
}

fs::path orderCsvPath(const CommandLine& cl, const std::string& dir) {
  if (cl.has("--csv")) return cl.value("--csv");
  return fs::path(cl.has("-o") ? cl.value("-o") : dir) / "order.csv";
}

void refuseInput(const fs::path& csv, const std::string& dir, const StudyParameters& parameters) {
  const fs::path inFile = fs::path(parameters.inFile).is_absolute()
                              ? fs::path(parameters.inFile)
                              : fs::path(dir) / parameters.inFile;
  for (const fs::path& input : {fs::path(dir) / "view.v", fs::path(dir) / "pal.map",
                                fs::path(dir) / "records.csv", inFile}) {
    std::error_code ec;
    if (fs::exists(csv) && fs::exists(input) && fs::equivalent(csv, input, ec))
      throw StudyError(csv.string() + " is an input file of " + dir +
                       "; order.csv needs another name (--csv)");
  }
}

}  // namespace

int orderCommand(const std::vector<std::string>& args) {
  Command c("order", "qorstudy order DIR [options]", kDescription);
  c.value("-o", "DIR2",
          "also write DIR2, a model directory of the records in reconstructed order (view.v, "
          "pal.map and records.csv copied, the input file rewritten), for measure and plot; "
          "DIR2 must not be DIR");
  c.value("--csv", "FILE",
          "order.csv goes to FILE (default: DIR2/order.csv with -o, otherwise DIR/order.csv); "
          "never one of DIR's input files");
  c.value("--angle", "A", "the canonical divergence, degrees (default 137.5)");
  c.value("--kappa", "K", "the noise's concentration, kept fixed (0 < K <= 500)");
  c.value("--rate", "R", "organs out of place per organ, kept fixed (0 <= R < 1)");
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.footer(kFooter);
  c.check([](const CommandLine& cl) {
    std::error_code ec;
    if (cl.has("-o") && fs::exists(cl.value("-o")) &&
        fs::equivalent(cl.positional()[0], cl.value("-o"), ec))
      throw StudyError("-o " + cl.value("-o") + " is DIR itself; the records in reconstructed "
                       "order need a directory of their own");
  });
  return c.run(args, [&](const CommandLine& cl) {
    order::FitOptions options;
    if (cl.has("--angle"))
      options.angleDeg = numberOption(cl, "--angle", 0, 360, false, "an angle above 0 and below 360");
    if (cl.has("--kappa"))
      options.kappa = numberOption(cl, "--kappa", 0, order::kMaxKappa, false,
                                   "a concentration above 0, at most 500");
    if (cl.has("--rate"))
      options.rate = numberOption(cl, "--rate", 0, 1, true, "a rate from 0, below 1");
    const std::string dir = cl.positional()[0];
    bool problems = false;
    const Notes notes = [&](const std::string& line) {
      problems = true;
      std::cerr << line << "\n";
    };
    // The parameters and the records only: the order takes no ring, so the measures'
    // warnings about one (loadStudy's) do not concern it.
    StudyData data;
    data.dir = dir;
    data.parameters = readStudyParameters(dir);
    data.records = readDirectoryRecords(dir, data.parameters.inFile, notes);
    if (data.records.empty())
      throw StudyError(dir + ": its input file " + data.parameters.inFile + " holds no record");
    if (cl.has("-o") && fs::exists(cl.value("-o")) && !fs::is_directory(cl.value("-o")))
      throw StudyError("-o " + cl.value("-o") + ": not a directory");
    const fs::path csv = orderCsvPath(cl, dir);
    refuseInput(csv, dir, data.parameters);

    const order::StudyOrder result = order::reconstructOrder(data.records, options);
    for (std::size_t i = 0; i < data.records.size(); ++i) {
      const StudyRecord& r = data.records[i];
      const std::string name =
          "record " + std::to_string(r.id) + (r.plant.empty() ? "" : " (" + r.plant + ")");
      if (result.records[i].tooShort) {
        notes(name + ": " + std::to_string(r.prims.size()) + " organs, fewer than " +
              std::to_string(order::kLeastOrgans) + " are too few to reorder; kept as measured");
        continue;
      }
      if (result.records[i].notFinite) {
        notes(name + ": its divergences add up beyond the range of a double; kept as measured");
        continue;
      }
      std::cerr << name << ": " << order::movedText(result.records[i]) << "\n";
    }
    std::ostringstream fitLine;
    fitLine << "angle " << numberText(options.angleDeg) << ", kappa " << result.fit.model.kappa
            << (options.kappa ? " (given)" : " (estimated)") << ", rate "
            << order::ratePerOrgan(result.fit.model) << " per organ"
            << (options.rate ? " (given)" : " (estimated)");
    std::cerr << fitLine.str() << "\n";
    if (!result.fit.converged)
      notes("the estimate did not settle in " + std::to_string(result.fit.iterations) +
            " iterations; the figures above are its last");

    if (cl.has("-o"))
      order::writeReorderedDirectory(dir, cl.value("-o"), data.parameters, data.records, result);
    order::writeOrderCsv(csv.string(), data.records, result);
    writeProvenance(csv.string(), OutputKind::File, studyInputs(data));
    if (cl.has("-o")) writeProvenance(cl.value("-o"), OutputKind::Folder, studyInputs(data));
    return problems ? 3 : 0;
  });
}

}  // namespace study
