// qorstudy fit: the field model's parameters by maximum likelihood, their intervals,
// and the comparison with uniform placement and a fixed-angle clock.

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "study/atomic_file.h"
#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/inference/field_study.h"
#include "cli/qorstudy/inference_options.h"
#include "study/number_text.h"
#include "study/progress_bar.h"
#include "study/messages.h"
#include "study/provenance.h"
#include "cli/qorstudy/study_command.h"

namespace study {

namespace {

// fitCommand writes the CSV texts of runFieldStudy as they come, so the columns listed here have
// to follow that code.
const char* const kDescription = R"(Fits the field model to the records of the model directory DIR by maximum likelihood:
alpha, beta, Distance (the analysis's) and the placement law's temperature and lapse.
MinPrims, MaxPrims, RingPoints and every other key come from DIR/view.v and --set.
Writes OUT/fit.csv:
  parameter,estimate,profile_low,profile_high,bootstrap_low,bootstrap_high,fixed,on_bound
(95 % profile-likelihood intervals; bootstrap percentile intervals with --bootstrap) and
OUT/models.csv:
  model,log_likelihood,parameters,aic,delta_aic,organs
for uniform placement, the fixed-angle clock and the field, on the same organs.
Warnings (an estimate or an interval's end on a bound, a flat profile, a search that
did not converge) go to standard error and make the exit status 3.)";

}  // namespace

// Reads the options, loads the study and runs the whole fit in memory; OUT is made only
// afterwards, so an error while loading or fitting leaves no output folder behind.
int fitCommand(const std::vector<std::string>& args) {
  Command c("fit", "qorstudy fit DIR -o OUT [options]", kDescription);
  c.value("-o", "OUT", "the folder to write (made when missing)");
  c.value("--set", "Key=Value",
          "override a parameter of view.v for this run (repeatable); the key must be one "
          "view.v has",
          true);
  // Checks run in the order they are declared, so a refused --set is reported before a missing -o.
  c.check(checkOverrides);
  c.value("--fix", "NAME=VALUE",
          "hold alpha, beta, Distance, temperature or lapse at VALUE (repeatable)", true);
  // Only the lower limit is declared here; the upper one is the check further down. As 0 is
  // refused, a count of 0 in the body means that the option was not given.
  c.integer("--bootstrap", "B", "B bootstrap replicates, resampling plants, 1 to 1000000", 1);
  // The lower limit of 0 keeps the later cast to an unsigned seed from changing the number.
  c.integer("--seed", "S", "the bootstrap's seed (default 1)", 0);
  c.value("--group", "COLUMN",
          "fit each group of records (COLUMN of DIR/records.csv, e.g. a genotype column added "
          "there) apart: OUT/groups.csv (group,records,organs,log_likelihood,alpha,...,lapse,"
          "converged; a row \"shared\"), and the likelihood-ratio test of shared against "
          "separate parameters on standard error");
  c.flag("--per-plant",
         "each plant fitted apart: OUT/per_plant.csv (plant,organs,log_likelihood,alpha,beta,"
         "Distance,temperature,lapse,converged)");
  c.flag("--leave-one-out",
         "the field and the clock fitted on all plants but one and scored on it: "
         "OUT/leave_one_out.csv (plant,organs,field_log_likelihood,clock_log_likelihood; a "
         "row \"all\")");
  c.integer("--jobs", "N",
            "threads, 1 to 4096 (default: every processor); the numbers do not depend on it", 1,
            kMostJobs);
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.required("-o", "-o OUT is needed: the folder for fit.csv and models.csv");
  c.check([](const CommandLine& cl) {
    // 1000000 passes and 1000001 is refused. A StudyError is enough for status 2 here, because
    // run() treats every StudyError thrown before the body alike.
    if (cl.integer("--bootstrap", 0) > 1000000)
      throw StudyError("--bootstrap " + cl.value("--bootstrap") + ": at most 1000000");
  });
  return c.run(args, [&](const CommandLine& cl) {
    inference::FitSettings settings;
    inference::StudyOptions options;
    for (const std::string& text : cl.values("--fix")) {
      std::pair<std::string, std::string> fixed;
      try {
        fixed = parseOverride(text);
      } catch (const StudyError& e) {
        // Rethrown as a CommandLineError because this runs in the body, where a plain StudyError
        // would give status 1 for what is a wrong command line.
        throw CommandLineError(e.what());
      }
      const auto& [name, value] = fixed;
      const int i = inference::fieldParameterIndex(name);
      // A negative index means that the name is no parameter of the field model; it must be
      // refused before it is cast to an array index below.
      if (i < 0)
        throw CommandLineError("--fix " + text + ": " + name +
                               " is none of alpha, beta, Distance, temperature, lapse");
      const std::optional<double> v = parseNumber(value);
      if (!v || !std::isfinite(*v)) throw CommandLineError("--fix " + text + ": not a finite number");
      // One slot per parameter, so a later --fix of the same name replaces the earlier: alpha=1
      // and then alpha=2 holds alpha at 2.
      settings.fixed[static_cast<std::size_t>(i)] = *v;
    }
    options.bootstrap = static_cast<int>(cl.integer("--bootstrap", 0));
    options.seed = static_cast<std::uint64_t>(cl.integer("--seed", 1));
    options.perPlant = cl.has("--per-plant");
    options.leaveOneOut = cl.has("--leave-one-out");
    // 0 lies below the declared minimum of 1, so it can only mean that --jobs was not given.
    settings.jobs = static_cast<int>(cl.integer("--jobs", 0));
    const Notes notes = notesToStderr();
    const StudyData data = loadCommandStudy(cl, notes);
    // Has to follow the loading: the groups are matched to data.records and come from the
    // records.csv in the study's own directory.
    if (cl.has("--group"))
      options.groups = inference::recordGroups(
          (std::filesystem::path(data.dir) / "records.csv").string(), cl.value("--group"),
          data.records);
    // Both live outside the callback because they carry over from one progress call to the next.
    std::unique_ptr<ProgressBar> bar;
    std::string stage;
    const inference::FieldStudy result = inference::runFieldStudy(
        data.records, data.parameters, settings, options,
        [&](const std::string& now, std::size_t done, std::size_t total) {
          // A new stage name starts a new bar with that stage's total; further calls of the same
          // stage only move it.
          if (now != stage) {
            // The old bar is destroyed first; assigning directly would construct the new one while
            // the old still exists.
            bar.reset();
            bar = std::make_unique<ProgressBar>(
                now, now == "fit" ? "steps" : now == "bootstrap" ? "replicates" : "plants", total);
            stage = now;
          }
          bar->update(done);
        });
    // Ends the last stage's bar before the files are written and the report is printed.
    bar.reset();
    const std::filesystem::path out = cl.value("-o");
    std::error_code ec;
    // The error_code form lets a failure be reported as a StudyError with status 1; the throwing
    // form's exception is not one that run() catches.
    std::filesystem::create_directories(out, ec);
    if (ec) throw StudyError(out.string() + ": cannot be made: " + ec.message());
    writeFileAtomically((out / "fit.csv").string(), result.fitCsv);
    writeFileAtomically((out / "models.csv").string(), result.modelsCsv);
    if (options.perPlant) writeFileAtomically((out / "per_plant.csv").string(), result.perPlantCsv);
    if (options.leaveOneOut)
      writeFileAtomically((out / "leave_one_out.csv").string(), result.leaveOneOutCsv);
    if (!options.groups.empty()) writeFileAtomically((out / "groups.csv").string(), result.groupTest.csv);
    // The seed is recorded only when a bootstrap ran, even if --seed was given, since it plays no
    // part otherwise.
    writeProvenance(out.string(), OutputKind::Folder, studyInputs(data), options.bootstrap > 0 ? std::optional(options.seed) : std::nullopt);
    std::cerr << inference::fieldStudyReport(result);
    // Status 3 comes after all the writing, so the files are complete even when there are
    // warnings.
    return result.warnings.empty() ? 0 : 3;
  });
}

}  // namespace study
