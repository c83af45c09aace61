/*
 * Runs the field model's fit from the records to the finished tables and the printed summary. One
 * FieldLikelihood is built from the records and handed through each stage: the search, the
 * bootstrap, the per-plant, leave-one-out and group stages where asked for, and last the clock.
 * Because the clock's terms are taken from that object's last evaluation, the order of the calls
 * matters. The report is put together from the finished FieldStudy alone and evaluates nothing
 * again.
 */
#include "study/inference/field_study.h"

#include <cmath>
#include <cstdio>

#include "study/inference/clock_model.h"
#include "study/number_text.h"

namespace study::inference {

namespace {

std::string flag(bool b) { return b ? "1" : "0"; }

std::string fitCsvText(const FitResult& fit, const BootstrapResult& boot) {
  std::string csv =
      "parameter,estimate,profile_low,profile_high,bootstrap_low,bootstrap_high,fixed,on_bound\n";
  const double nan = std::nan("");
  for (std::size_t i = 0; i < kFieldParameters; ++i) {
    const ParameterFit& p = fit.parameters[i];
    // The bootstrap columns need both replicates and a searched parameter; otherwise NaN goes to
    // numberText and boot.low and boot.high are not read. A held parameter likewise gets NaN for
    // its profile ends, so its row carries the estimate and the flags but no interval.
    const bool withBoot = boot.replicates > 0 && !p.fixed;
    csv += std::string(kFieldParameterNames[i]) + "," + numberText(p.estimate) + "," +
           numberText(p.fixed ? nan : p.profileLow) + "," +
           numberText(p.fixed ? nan : p.profileHigh) + "," +
           numberText(withBoot ? boot.low[i] : nan) + "," +
           numberText(withBoot ? boot.high[i] : nan) + "," + flag(p.fixed) + "," +
           flag(p.onBound) + "\n";
  }
  return csv;
}

}  // namespace

FieldStudy runFieldStudy(const std::vector<StudyRecord>& records, const StudyParameters& p,
                         const FitSettings& settings, const StudyOptions& options,
                         const StudyProgress& progress) {
  const int bootstrap = options.bootstrap;
  FieldLikelihood likelihood(records, p);
  if (likelihood.organs().empty())
    throw StudyError("no organ is analysed (MinPrims " + std::to_string(p.minPrims) +
                     ", and the records too short)");
  FieldStudy s;
  s.fit = fitField(likelihood, settings, [&](std::size_t done, std::size_t total) {
    if (progress) progress("fit", done, total);
  });
  // Kept as the study's own value, since the later stages go on using the same likelihood object.
  // The model table and the report both read the organ count and log L from here.
  s.value = likelihood.evaluate(s.fit.best);
  // Whether an organ is informative is known only once the likelihood has been evaluated at some
  // parameters, so this check has to follow the fit, while the one for analysed organs can precede
  // it.
  if (s.value.used == 0)
    throw StudyError("no analysed organ is informative (nothing acts, or every ring is flat)");
  s.warnings = s.fit.warnings;
  if (bootstrap > 0) {
    s.bootstrap = bootstrapPlants(likelihood, settings, s.fit.best, bootstrap, options.seed,
                                  [&](std::size_t done) {
                                    if (progress) progress("bootstrap", done, static_cast<std::size_t>(bootstrap));
                                  });
    if (s.bootstrap.unconverged > 0)
      s.warnings.push_back(std::to_string(s.bootstrap.unconverged) + " of " +
                           std::to_string(bootstrap) + " bootstrap replicates did not converge");
  }
  const std::size_t plants = plantsOf(records).size();
  // Builds the per-plant progress callback for one named stage. The inner lambda outlives this
  // call, so it copies the name and the plant count; progress itself is held by reference and
  // lives as long as runFieldStudy.
  auto stage = [&](const char* name) {
    return [&progress, name, plants](std::size_t done) {
      if (progress) progress(name, done, plants);
    };
  };
  if (options.perPlant)
    s.perPlantCsv = perPlantCsvText(likelihood, settings, s.fit.best, stage("per plant"));
  if (options.leaveOneOut)
    s.leaveOneOutCsv = leaveOneOutCsvText(likelihood, settings, s.fit.best, stage("leave one out"));
  if (!options.groups.empty()) {
    s.groupTest = compareGroups(likelihood, settings, s.fit, options.groups);
    s.warnings.insert(s.warnings.end(), s.groupTest.warnings.begin(), s.groupTest.warnings.end());
  }
  // The stages above may have left the likelihood at other parameters. Evaluating at the estimate
  // again makes clockTerms pick the organs counted in s.value, without which the two AICs would
  // rest on different data.
  likelihood.evaluate(s.fit.best);  // the organs the clock is scored on
  const ClockFit clock = fitClock(clockTerms(likelihood));
  s.models = compareModels(s.value.used, clock.logLikelihood, clock.parameters,
                           s.value.logLikelihood, s.fit.freeParameters);
  s.fitCsv = fitCsvText(s.fit, s.bootstrap);
  s.modelsCsv = modelsCsvText(s.models);
  return s;
}

std::string fieldStudyReport(const FieldStudy& s) {
  std::string out = "search: " + std::to_string(s.fit.evaluations) +
                    " evaluations of the likelihood" +
                    (s.fit.converged ? ", converged" : ", not converged") +
                    (s.fit.restarts == 0
                         ? std::string()
                         : ", started again " + std::to_string(s.fit.restarts) +
                               (s.fit.restarts == 1 ? " time" : " times") +
                               " from a profile's point of higher log L") +
                    "\n";
  out += "organs: " + std::to_string(s.value.used) + " used, " +
         std::to_string(s.value.uninformative) +
         " left out (uninformative: nothing acts or the ring is flat)\n";
  out += "field: log L " + numberText(s.value.logLikelihood);
  for (std::size_t i = 0; i < kFieldParameters; ++i)
    out += std::string(i ? ", " : ": ") + kFieldParameterNames[i] + " " +
           numberText(s.fit.parameters[i].estimate) + (s.fit.parameters[i].fixed ? " (fixed)" : "");
  // The header's spacing follows the row format below: widths 10, 14, 4 and 11 with one blank
  // after each put the columns at offsets 0, 11, 26, 31 and 43. Change both together.
  out += "\nmodel      log L          k    AIC         delta AIC\n";
  char line[160];
  for (const ModelRow& r : s.models) {
    std::snprintf(line, sizeof line, "%-10s %-14.4f %-4d %-11.4f %.4f\n", r.model.c_str(),
                  r.logLikelihood, r.parameters, r.aic, r.deltaAic);
    out += line;
  }
  out += verdictLine(s.models) + "\n";
  // An empty csv is the mark that no groups were compared; the statistic, df and p are printed
  // only when it has text.
  if (!s.groupTest.csv.empty()) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "groups: shared against separate parameters: likelihood ratio %.4g, df %d, "
                  "p %.3g\n",
                  s.groupTest.statistic, s.groupTest.df, s.groupTest.p);
    out += line;
  }
  for (const std::string& w : s.warnings) out += "warning: " + w + "\n";
  return out;
}

}  // namespace study::inference
