// qorstudy fit: the field model's parameters by maximum likelihood, their intervals,
// and the comparison with uniform placement and a fixed-angle clock.

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "study/atomic_file.h"
#include "study/command_line.h"
#include "study/commands.h"
#include "study/inference/field_study.h"
#include "study/inference_options.h"
#include "study/number_text.h"
#include "study/progress_bar.h"
#include "study/study_command.h"

namespace study {

namespace {

const char* const kHelp = R"(Usage: qorstudy fit DIR -o OUT [options]

Fits the field model to the records of the model directory DIR by maximum likelihood:
alpha, beta, Distance (the analysis's) and the placement law's temperature and lapse.
MinPrims, MaxPrims, RingPoints and every other key come from DIR/view.v and --set.
Writes OUT/fit.csv:
  parameter,estimate,profile_low,profile_high,bootstrap_low,bootstrap_high,fixed,on_bound
(95 % profile-likelihood intervals; bootstrap percentile intervals with --bootstrap) and
OUT/models.csv:
  model,log_likelihood,parameters,aic,delta_aic,organs
for uniform placement, the fixed-angle clock and the field, on the same organs.
Warnings (an estimate or an interval's end on a bound, a flat profile, a search that
did not converge) go to standard error and make the exit status 3.

Options:
  -o OUT             the folder to write (made when missing)
  --set Key=Value    override a parameter of view.v for this run (repeatable)
  --fix NAME=VALUE   hold alpha, beta, Distance, temperature or lapse at VALUE (repeatable)
  --bootstrap B      B bootstrap replicates, resampling plants
  --seed S           the bootstrap's seed (default 1)
  --group COLUMN     fit each group of records (COLUMN of DIR/records.csv, e.g. a genotype
                     column added there) apart: OUT/groups.csv
                     (group,records,organs,log_likelihood,alpha,...,lapse,converged; a row
                     "shared"), and the likelihood-ratio test of shared against separate
                     parameters on standard error
  --per-plant        each plant fitted apart: OUT/per_plant.csv
                     (plant,organs,log_likelihood,alpha,beta,Distance,temperature,lapse,converged)
  --leave-one-out    the field and the clock fitted on all plants but one and scored on
                     it: OUT/leave_one_out.csv
                     (plant,organs,field_log_likelihood,clock_log_likelihood; a row "all")
  --jobs N           threads (default: every processor); the numbers do not depend on it
  --help             this text
)";

}  // namespace

// Returns 0 for a fit without warnings (or --help), 1 when loading, fitting or writing fails, 2
// when the arguments are refused and 3 when the fit ended with warnings. The two try blocks keep 2
// and 1 apart: the first deals with the arguments, the second with the work itself.
int fitCommand(const std::vector<std::string>& args) {
  // A pointer, because the command line is built inside the first try block, where its errors mean
  // status 2, and is still read in the second.
  std::unique_ptr<CommandLine> cl;
  inference::FitSettings settings;
  inference::StudyOptions options;
  try {
    cl = std::make_unique<CommandLine>(
        args, std::set<std::string>{"-o", "--set", "--fix", "--bootstrap", "--seed", "--jobs", "--group"},
        std::set<std::string>{"--help", "-h", "--per-plant", "--leave-one-out"},
        std::set<std::string>{"--set", "--fix"});
    // Help is answered before the checks below, so it needs neither a directory nor -o.
    if (cl->has("--help") || cl->has("-h")) {
      std::cout << kHelp;
      return 0;
    }
    if (cl->positional().size() != 1) throw StudyError("one model directory is needed (see --help)");
    if (!cl->has("-o")) throw StudyError("-o OUT is needed: the folder for fit.csv and models.csv");
    // Each --fix fills the slot of its parameter in settings.fixed; when a name is given twice,
    // the later value replaces the earlier one.
    for (const std::string& text : cl->values("--fix")) {
      const auto [name, value] = parseOverride(text);
      const int i = inference::fieldParameterIndex(name);
      if (i < 0)
        throw StudyError("--fix " + text + ": " + name +
                         " is none of alpha, beta, Distance, temperature, lapse");
      const std::optional<double> v = parseNumber(value);
      // Text that parses as a number can still be infinite or NaN, so finiteness is tested apart
      // from parsing.
      if (!v || !std::isfinite(*v)) throw StudyError("--fix " + text + ": not a finite number");
      settings.fixed[static_cast<std::size_t>(i)] = *v;
    }
    // The cap is applied to the long long before the cast to int: 5000000 replicates become
    // 1000000 without a message.
    options.bootstrap = static_cast<int>(std::min<long long>(cl->integer("--bootstrap", 0, 1), 1000000));
    options.seed = static_cast<std::uint64_t>(cl->integer("--seed", 1, 0));
    options.perPlant = cl->has("--per-plant");
    options.leaveOneOut = cl->has("--leave-one-out");
    settings.jobs = static_cast<int>(cl->integer("--jobs", 0, 1));
  } catch (const StudyError& e) {
    std::cerr << "qorstudy fit: " << e.what() << "\n";
    return 2;
  }
  try {
    const Notes notes = [](const std::string& line) { std::cerr << line << "\n"; };
    const StudyData data = loadCommandStudy(*cl, notes);
    // Without --group, options.groups stays empty, and that emptiness is what later decides that
    // no groups.csv is written.
    if (cl->has("--group"))
      options.groups = inference::recordGroups(
          (std::filesystem::path(data.dir) / "records.csv").string(), cl->value("--group"),
          data.records);
    // The bar and its stage live outside the callback, which captures them by reference, so that
    // they last from one progress call to the next.
    std::unique_ptr<ProgressBar> bar;
    std::string stage;
    const inference::FieldStudy result = inference::runFieldStudy(
        data.records, data.parameters, settings, options,
        [&](const std::string& now, std::size_t done, std::size_t total) {
          // The callback names its stage on every call, and a changed name starts a new bar. The
          // old bar is destroyed first: assigning straight away would build the new one while the
          // old one still existed.
          if (now != stage) {
            bar.reset();
            bar = std::make_unique<ProgressBar>(
                now, now == "fit" ? "steps" : now == "bootstrap" ? "replicates" : "plants", total);
            stage = now;
          }
          bar->update(done);
        });
    // Ends the last bar before the report or a later error goes to standard error. If the fit
    // throws instead, unwinding destroys the bar before the handler prints.
    bar.reset();
    const std::filesystem::path out = cl->value("-o");
    std::error_code ec;
    // The result is judged by ec, not by the return value, which is also false when the folder
    // already exists. Folder and files come after the whole computation, so a fit that throws
    // leaves the output as it was.
    std::filesystem::create_directories(out, ec);
    if (ec) throw StudyError(out.string() + ": cannot be made: " + ec.message());
    // Each file is written by a call of its own, so an error at a later one leaves the earlier
    // ones in place.
    writeFileAtomically((out / "fit.csv").string(), result.fitCsv);
    writeFileAtomically((out / "models.csv").string(), result.modelsCsv);
    if (options.perPlant) writeFileAtomically((out / "per_plant.csv").string(), result.perPlantCsv);
    if (options.leaveOneOut)
      writeFileAtomically((out / "leave_one_out.csv").string(), result.leaveOneOutCsv);
    if (!options.groups.empty()) writeFileAtomically((out / "groups.csv").string(), result.groupTest.csv);
    std::cerr << inference::fieldStudyReport(result);
    // Warnings do not hold back results: the files and the report are already written when status
    // 3 is returned.
    return result.warnings.empty() ? 0 : 3;
  } catch (const StudyError& e) {
    std::cerr << "qorstudy fit: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace study
