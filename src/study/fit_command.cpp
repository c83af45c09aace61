// qorstudy fit: the field model's parameters by maximum likelihood, their intervals,
// and the comparison with uniform placement and a fixed-angle clock.

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "command_line.h"
#include "commands.h"
#include "inference/clock_model.h"
#include "inference/fit.h"
#include "inference/model_comparison.h"
#include "inference/plant_resampling.h"
#include "inference_options.h"
#include "number_text.h"
#include "progress_bar.h"
#include "study_command.h"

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
  --jobs N           threads (default: every processor); the numbers do not depend on it
  --help             this text
)";

std::string flag(bool b) { return b ? "1" : "0"; }

}  // namespace

int fitCommand(const std::vector<std::string>& args) {
  std::unique_ptr<CommandLine> cl;
  inference::FitSettings settings;
  int bootstrap = 0;
  try {
    cl = std::make_unique<CommandLine>(
        args, std::set<std::string>{"-o", "--set", "--fix", "--bootstrap", "--seed", "--jobs"},
        std::set<std::string>{"--help", "-h"}, std::set<std::string>{"--set", "--fix"});
    if (cl->has("--help") || cl->has("-h")) {
      std::cout << kHelp;
      return 0;
    }
    if (cl->positional().size() != 1) throw StudyError("one model directory is needed (see --help)");
    if (!cl->has("-o")) throw StudyError("-o OUT is needed: the folder for fit.csv and models.csv");
    for (const std::string& text : cl->values("--fix")) {
      const auto [name, value] = parseOverride(text);
      const int i = inference::fieldParameterIndex(name);
      if (i < 0)
        throw StudyError("--fix " + text + ": " + name +
                         " is none of alpha, beta, Distance, temperature, lapse");
      const std::optional<double> v = parseNumber(value);
      if (!v || !std::isfinite(*v)) throw StudyError("--fix " + text + ": not a finite number");
      settings.fixed[static_cast<std::size_t>(i)] = *v;
    }
    bootstrap = static_cast<int>(std::min<long long>(cl->integer("--bootstrap", 0, 1), 1000000));
    cl->integer("--seed", 1, 0);
    settings.jobs = static_cast<int>(cl->integer("--jobs", 0, 1));
  } catch (const StudyError& e) {
    std::cerr << "qorstudy fit: " << e.what() << "\n";
    return 2;
  }
  try {
    const Notes notes = [](const std::string& line) { std::cerr << line << "\n"; };
    const StudyData data = loadCommandStudy(*cl, notes);
    inference::FieldLikelihood likelihood(data.records, data.parameters);
    if (likelihood.organs().empty())
      throw StudyError(data.dir + ": no organ is analysed (MinPrims " +
                       std::to_string(data.parameters.minPrims) + " and records too short)");
    inference::FitResult fit;
    {
      std::size_t free = 0;
      for (const auto& f : settings.fixed) free += f ? 0 : 1;
      // The grid, the search, then each end of each profile interval.
      ProgressBar bar("fit", "steps", 2 + 2 * free);
      fit = inference::fitField(likelihood, settings,
                                [&](std::size_t done, std::size_t) { bar.update(done); });
    }
    const inference::LikelihoodValue value = likelihood.evaluate(fit.best);
    if (value.used == 0)
      throw StudyError("no analysed organ is informative (nothing acts, or every ring is flat)");
    inference::BootstrapResult boot;
    if (bootstrap > 0) {
      ProgressBar bar("bootstrap", "replicates", static_cast<std::size_t>(bootstrap));
      boot = inference::bootstrapPlants(likelihood, settings, fit.best, bootstrap,
                                        static_cast<std::uint64_t>(cl->integer("--seed", 1, 0)),
                                        [&](std::size_t done) { bar.update(done); });
      if (boot.unconverged > 0)
        fit.warnings.push_back(std::to_string(boot.unconverged) + " of " +
                               std::to_string(bootstrap) +
                               " bootstrap replicates did not converge");
    }
    likelihood.evaluate(fit.best);  // the organs the clock is scored on
    const inference::ClockFit clock = inference::fitClock(inference::clockTerms(likelihood));
    const auto rows = inference::compareModels(value.used, clock.logLikelihood, clock.parameters,
                                               value.logLikelihood, fit.freeParameters);

    std::string csv = "parameter,estimate,profile_low,profile_high,bootstrap_low,bootstrap_high,fixed,on_bound\n";
    for (int i = 0; i < inference::kFieldParameters; ++i) {
      const inference::ParameterFit& p = fit.parameters[static_cast<std::size_t>(i)];
      const double nan = std::nan("");
      const bool withBoot = bootstrap > 0 && !p.fixed;
      csv += std::string(inference::kFieldParameterNames[static_cast<std::size_t>(i)]) + "," +
             numberText(p.estimate) + "," + numberText(p.fixed ? nan : p.profileLow) + "," +
             numberText(p.fixed ? nan : p.profileHigh) + "," +
             numberText(withBoot ? boot.low[static_cast<std::size_t>(i)] : nan) + "," +
             numberText(withBoot ? boot.high[static_cast<std::size_t>(i)] : nan) + "," +
             flag(p.fixed) + "," + flag(p.onBound) + "\n";
    }
    const std::filesystem::path out = cl->value("-o");
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) throw StudyError(out.string() + ": cannot be made: " + ec.message());
    writeTextFile((out / "fit.csv").string(), csv);
    writeTextFile((out / "models.csv").string(), inference::modelsCsvText(rows));

    std::cerr << "search: " << fit.evaluations << " evaluations of the likelihood"
              << (fit.converged ? ", converged" : ", not converged") << "\n";
    std::cerr << "organs: " << value.used << " used, " << value.uninformative
              << " left out (uninformative: nothing acts or the ring is flat)\n";
    std::cerr << "field: log L " << numberText(value.logLikelihood);
    for (int i = 0; i < inference::kFieldParameters; ++i)
      std::cerr << (i ? ", " : ": ") << inference::kFieldParameterNames[static_cast<std::size_t>(i)]
                << " " << numberText(fit.parameters[static_cast<std::size_t>(i)].estimate)
                << (fit.parameters[static_cast<std::size_t>(i)].fixed ? " (fixed)" : "");
    std::cerr << "\n";
    char line[160];
    std::cerr << "model      log L          k    AIC         delta AIC\n";
    for (const auto& r : rows) {
      std::snprintf(line, sizeof line, "%-10s %-14.4f %-4d %-11.4f %.4f\n", r.model.c_str(),
                    r.logLikelihood, r.parameters, r.aic, r.deltaAic);
      std::cerr << line;
    }
    std::cerr << inference::verdictLine(rows) << "\n";
    for (const std::string& w : fit.warnings) std::cerr << "warning: " << w << "\n";
    return fit.warnings.empty() ? 0 : 3;
  } catch (const StudyError& e) {
    std::cerr << "qorstudy fit: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace study
