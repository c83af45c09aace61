#pragma once
// The analyses of whole records, window by window as the plug-in takes them, with the
// measures of each: the primordium at index c is analysed while c + MinPrims is below
// the record's count, its window ending at c + MaxPrims or at the record's last
// primordium.
//
// Threading: a RecordMeasurer holds an Analyser and scratch space and is used by one
// thread at a time; use one per thread.

#include <vector>

#include "core/analysis.h"
#include "study/measure/organ_measures.h"
#include "study/measure/study_parameters.h"

namespace study {

// The ring of one analysis, for its profile.
struct RingProfile {
  core::AnalysisResult result;
  std::vector<double> angles;  // ring angles, radians (6.283 * k / points)
  std::vector<double> sums;    // S(k)
  double organAngle = 0;       // the analysed primordium's angle, radians
  OrganMeasures measures;
};

class RecordMeasurer {
 public:
  // Appends the measures of every analysis of the record `prims` (id `id`) to `out`.
  void measure(const std::vector<core::Primordium>& prims, int id, const StudyParameters& p,
               std::vector<OrganMeasures>& out);

  // The ring of the analysis of primordium `prim` of `prims`; false when the plug-in
  // does not analyse that primordium (too few follow it, or there is no such one).
  bool profile(const std::vector<core::Primordium>& prims, int id, int prim,
               const StudyParameters& p, RingProfile& out);

 private:
  core::Analyser analyser_;
  std::vector<double> sums_;

  // The analysis of primordium c, whose window ends at `last` (core::analysisWindow).
  OrganMeasures analyse(const std::vector<core::Primordium>& prims, int id, int c, int last,
                        const StudyParameters& p, core::AnalysisResult* result);
};

}  // namespace study
