// qorstudy order: each record's most probable initiation order, its organs' posterior
// probabilities of being out of place, and the records put back in order.

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "cli/qorstudy/study_command.h"
#include "study/number_text.h"
#include "study/order/order_reconstruction.h"
#include "study/order/von_mises.h"
#include "study/provenance.h"
#include "study/measure/study_run.h"

namespace fs = std::filesystem;

namespace study {

namespace {

// Drives the search for organs recorded out of their initiation order, from command line to
// written results. Checks registered with the command refuse clashing options first, then the run
// body turns the remaining options into fit options, loads the records, and hands all of them to
// one reconstruction call, so that shared estimates rest on every record. Output locations are
// settled before that call, and files are written only after it. A shared flag, raised whenever a
// note is reported, decides between exit status 0 and 3.
const char* const kDescription = R"(Finds, in each record of the model directory DIR (as `qorstudy import` writes it), the
organs recorded out of their initiation order: pairs swapped, blocks of three reordered
(an organ moved by up to two places) and pairs initiated at one node. Each divergence
of the initiation order is the canonical angle plus von Mises noise; the noise's
concentration kappa and the rate of permutation per organ are estimated from every
record together unless given. Writes order.csv:
  record,plant,measured_position,reconstructed_position,p_permuted,kind
positions from 0 at the apex (measure's prim), p_permuted the posterior probability
that the organ is out of its regular place, kind one of none, swap2, swap3, coinitiated.
Standard error: per record the organs moved; the angle, kappa and rate.
With --noise field the field's own placement law replaces the von Mises noise: each
organ, in a path's order, is placed by p(theta) = (1 - lapse) exp(-I(theta) / T) / Z +
lapse / 2 pi, I the inhibition of the organs older than it (view.v's alpha, beta,
Distance, RingPoints, MinPrims and MaxPrims, with --set), so that the order found is
the one that makes the field most likely; only the rate is estimated.)";

const char* const kFooter = R"(Exit status: 0 done; 3 done, with problems said on standard error (lines of the input
file not read whole, records too short or too large to reorder, an estimate that did
not settle); 1 nothing could be done; 2 a bad command line.)";

// Parses an option's text and refuses it unless it lies in the range; `range` is only the wording
// of the error. The low end counts as allowed when lowIncluded is set, while the high end is
// allowed for --kappa alone: --rate 0 passes, --rate 1 is refused, and --kappa equal to its
// maximum passes. The comparisons are written negated so that a NaN, for which each of them is
// false, is refused too.
double numberOption(const CommandLine& cl, const std::string& name, double low, double high,
                    bool lowIncluded, const std::string& range) {
  const std::string text = cl.value(name);
  const std::optional<double> v = parseNumber(text);
  if (!v || !(lowIncluded ? *v >= low : *v > low) || !(*v <= high) || (name != "--kappa" && *v == high))
    throw CommandLineError(name + " " + text + ": " + range);
  return *v;
}

// An explicit --csv wins over everything; otherwise order.csv goes into DIR2 when -o is given, and
// into DIR when it is not.
fs::path orderCsvPath(const CommandLine& cl, const std::string& dir) {
  if (cl.has("--csv")) return cl.value("--csv");
  return fs::path(cl.has("-o") ? cl.value("-o") : dir) / "order.csv";
}

// Guards DIR's own inputs against being overwritten by order.csv. The parameters' input file may
// be given as an absolute path or relative to DIR, so it is resolved first.
void refuseInput(const fs::path& csv, const std::string& dir, const StudyParameters& parameters) {
  const fs::path inFile = fs::path(parameters.inFile).is_absolute()
                              ? fs::path(parameters.inFile)
                              : fs::path(dir) / parameters.inFile;
  // equivalent compares the files themselves, not their spelling, so a link or a path with `..`
  // that leads to an input is caught as well. Both files must exist for the comparison; a csv that
  // does not exist yet cannot be an input.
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
  c.value("--noise", "NOISE",
          "von-mises (default: the canonical angle plus von Mises noise) or field (the "
          "field's placement law)");
  c.value("--temperature", "T", "with --noise field: the placement law's temperature (T > 0)");
  c.value("--lapse", "L",
          "with --noise field: the share of organs placed at random (0 <= L < 1, default 0)");
  c.value("--fit", "OUT",
          "with --noise field: alpha, beta, Distance, T and the lapse from OUT/fit.csv "
          "(qorstudy fit -o OUT), instead of view.v's, --set's and --temperature's");
  c.value("--set", "Key=Value",
          "with --noise field: override a parameter of view.v (repeatable); the key must be "
          "one view.v has",
          true);
  c.integer("--jobs", "N", "with --noise field: threads, 1 to 4096 (default: every processor)", 1,
            kMostJobs);
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.footer(kFooter);
  // Options that belong to the other noise are refused rather than ignored, so nobody believes
  // that a value had an effect. choice gives the position in the list, so 1 is field.
  c.check([](const CommandLine& cl) {
    const bool field =
        cl.choice("--noise", {"von-mises", "field"}, "the noises are von-mises and field") == 1;
    for (const char* name : {"--temperature", "--lapse", "--set", "--jobs", "--fit"})
      if (cl.has(name) && !field) throw StudyError(std::string(name) + " is for --noise field");
    for (const char* name : {"--angle", "--kappa"})
      if (cl.has(name) && field)
        throw StudyError(std::string(name) + " is the von Mises noise's; --noise field takes none");
    // A fit supplies both the temperature and the lapse, so giving either one beside it would
    // leave two sources for the same number.
    if (field && cl.has("--fit") && (cl.has("--temperature") || cl.has("--lapse")))
      throw StudyError("--fit gives the temperature and the lapse; give neither --temperature "
                       "nor --lapse with it");
    // The temperature has no default: with the field's noise it comes from --temperature or from
    // the fit, and the run body relies on one of them being there.
    if (field && !cl.has("--temperature") && !cl.has("--fit"))
      throw StudyError("--noise field needs --temperature T, the placement law's temperature");
    checkOverrides(cl);
  });
  // Compares the directories on disk, so DIR written another way is still recognised. A DIR2 that
  // does not exist yet cannot be DIR and passes.
  c.check([](const CommandLine& cl) {
    std::error_code ec;
    if (cl.has("-o") && fs::exists(cl.value("-o")) &&
        fs::equivalent(cl.positional()[0], cl.value("-o"), ec))
      throw StudyError("-o " + cl.value("-o") + " is DIR itself; the records in reconstructed "
                       "order need a directory of their own");
  });
  return c.run(args, [&](const CommandLine& cl) {
    // Only options present on the command line are stored here; the others keep FitOptions' own
    // defaults, which is how a value given by the user is told from one to be estimated.
    order::FitOptions options;
    if (cl.has("--angle"))
      options.angleDeg = numberOption(cl, "--angle", 0, 360, false, "an angle above 0 and below 360");
    if (cl.has("--kappa"))
      options.kappa = numberOption(cl, "--kappa", 0, order::kMaxKappa, false,
                                   "a concentration above 0, at most 500");
    if (cl.has("--rate"))
      options.rate = numberOption(cl, "--rate", 0, 1, true, "a rate from 0, below 1");
    const bool field = cl.value("--noise") == "field";
    order::FieldNoise noise;
    // Skipped with --fit, whose law replaces the whole of `noise` further down. The upper limit
    // INFINITY is itself refused by numberOption, so the temperature must be finite.
    if (field && !cl.has("--fit")) {
      noise.law.temperature = numberOption(cl, "--temperature", 0, INFINITY, false,
                                           "a temperature above 0");
      if (cl.has("--lapse"))
        noise.law.lapse = numberOption(cl, "--lapse", 0, 1, true, "a lapse from 0, below 1");
    }
    const std::string dir = cl.positional()[0];
    bool problems = false;
    // Every message sent through here turns the exit status into 3, including those from loading.
    // Ordinary progress lines must therefore go to std::cerr directly.
    const Notes notes = [&](const std::string& line) {
      problems = true;
      std::cerr << line << "\n";
    };
    // The von Mises noise takes no ring, so the warnings about the analysis's
    // parameters concern only the field's.
    const StudyData data = loadCommandStudy(cl, notes, field);
    if (field) {
      // The fit's result overwrites `noise` entirely, with the loaded parameters handed in beside
      // it. Without a fit only the parameters are assigned, so the temperature and lapse read
      // above stay in place.
      if (cl.has("--fit"))
        noise = order::fieldNoiseOfFit((fs::path(cl.value("--fit")) / "fit.csv").string(),
                                       data.parameters);
      else
        noise.parameters = data.parameters;
      options.field = noise;
      // 0 stands for an absent --jobs; a value the user gives is at least 1, so the two cannot be
      // confused.
      options.jobs = static_cast<int>(cl.integer("--jobs", 0));
    }
    if (data.records.empty())
      throw StudyError(dir + ": its input file " + data.parameters.inFile + " holds no record");
    // Checked before the reconstruction, so that an unusable DIR2 is reported without waiting for
    // the estimate.
    if (cl.has("-o") && fs::exists(cl.value("-o")) && !fs::is_directory(cl.value("-o")))
      throw StudyError("-o " + cl.value("-o") + ": not a directory");
    const fs::path csv = orderCsvPath(cl, dir);
    // Has to come before anything is written, and needs the loaded parameters because they name
    // the input file.
    refuseInput(csv, dir, data.parameters);

    // One call takes all the records, and its result holds one entry per record in the same order;
    // the loop below pairs them by index.
    const order::StudyOrder result = order::reconstructOrder(data.records, options);
    for (std::size_t i = 0; i < data.records.size(); ++i) {
      const StudyRecord& r = data.records[i];
      // A non-empty text means the record was left in its measured order, which counts as a
      // problem and goes through `notes`. A reordered record gets a plain line and leaves the exit
      // status alone.
      if (const std::string why = order::keptAsMeasuredText(r, result.records[i]); !why.empty())
        notes(why);
      else
        std::cerr << order::recordName(r) << ": " << order::movedText(result.records[i]) << "\n";
    }
    std::cerr << order::fitText(options, result.fit) << "\n";
    // An estimate that did not settle is reported as a problem, yet the results are still written;
    // the exit status 3 tells the two cases apart.
    if (const std::string why = order::unsettledText(result.fit); !why.empty()) notes(why);

    // The directory is written before order.csv, whose default place with -o is inside it.
    if (cl.has("-o"))
      order::writeReorderedDirectory(dir, cl.value("-o"), data.parameters, data.records, result);
    order::writeOrderCsv(csv.string(), data.records, result);
    // Provenance follows the outputs it describes, so a failure while writing them leaves no new
    // record of a result that was not completed. With -o the folder gets its own record beside the
    // one for order.csv.
    writeProvenance(csv.string(), OutputKind::File, studyInputs(data));
    if (cl.has("-o")) writeProvenance(cl.value("-o"), OutputKind::Folder, studyInputs(data));
    return problems ? 3 : 0;
  });
}

}  // namespace study
