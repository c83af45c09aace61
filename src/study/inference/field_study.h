#pragma once
// A whole fit as `qorstudy fit` runs it, for the command and the Python module alike:
// the field's estimates and intervals, the plant bootstrap, the clock and the model
// table on the same organs, and the two CSV files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "study/inference/fit.h"
#include "study/inference/group_comparison.h"
#include "study/inference/model_comparison.h"
#include "study/inference/plant_resampling.h"

namespace study::inference {

struct FieldStudy {
  FitResult fit;
  LikelihoodValue value;  // at the estimate
  BootstrapResult bootstrap;  // replicates 0 without one
  std::vector<ModelRow> models;
  std::vector<std::string> warnings;  // the fit's and the bootstrap's
  std::string fitCsv;     // parameter,estimate,profile_low,profile_high,bootstrap_low,...
  std::string modelsCsv;  // model,log_likelihood,parameters,aic,delta_aic,organs
  std::string perPlantCsv;     // with perPlant (plant_resampling.h), else empty
  std::string leaveOneOutCsv;  // with leaveOneOut, else empty
  GroupTest groupTest;         // with groups; its csv empty without
};

struct StudyOptions {
  int bootstrap = 0;  // replicates
  std::uint64_t seed = 1;
  bool perPlant = false;
  bool leaveOneOut = false;
  std::map<int, std::string> groups;  // record id -> group (recordGroups); empty: none
};

// Progress: (stage, done, total), stage "fit" (steps), "bootstrap" (replicates), then
// "per plant" and "leave one out" (plants).
using StudyProgress = std::function<void(const std::string&, std::size_t, std::size_t)>;

// Throws StudyError when no organ is analysed or none is informative at the estimate.
FieldStudy runFieldStudy(const std::vector<StudyRecord>& records, const StudyParameters& p,
                         const FitSettings& settings, const StudyOptions& options,
                         const StudyProgress& progress = {});

// The summary for a person: organs used and left out, the estimates, the model table
// and the verdict, then each warning ("warning: ..."), one line each.
std::string fieldStudyReport(const FieldStudy& s);

}  // namespace study::inference
