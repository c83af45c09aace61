/*
 * Walks a record's primordia, has the analyser compute the ring of each window and turns the
 * result into organ measures. The member buffer sums_ is shared by the calls: analyse overwrites
 * it, and profile copies it right afterwards, before another analysis can replace it.
 */
#include "study/measure/record_measures.h"

#include <algorithm>

#include "core/window.h"

namespace study {

OrganMeasures RecordMeasurer::analyse(const std::vector<core::Primordium>& prims, int id, int c,
                                      int last, const StudyParameters& p,
                                      core::AnalysisResult* result) {
  // The window includes c itself, so it is one longer than the acting count: c = 3 and last = 7
  // give size 5 and acting 4.
  const int size = last >= c ? last - c + 1 : 0;
  const int points = std::max(p.analysis.ringPoints, 0);
  sums_.resize(points);
  const core::AnalysisResult r =
      analyser_.analyse(prims.data() + c, size, p.analysis, nullptr, sums_.data());
  OrganMeasures m;
  m.record = id;
  m.prim = c;
  m.acting = last - c;
  m.age = prims[c].age;
  fillRingMeasures(r, sums_.data(), points, prims[c].angle, m);
  if (result) *result = r;
  return m;
}

void RecordMeasurer::measure(const std::vector<core::Primordium>& prims, int id,
                             const StudyParameters& p, std::vector<OrganMeasures>& out) {
  const long long count = static_cast<long long>(prims.size());
  int last = 0;
  // analysisWindow also sets `last` for the body; the first index it refuses ends the loop.
  for (int c = 0; core::analysisWindow(c, count, p.minPrims, p.maxPrims, last); ++c)
    out.push_back(analyse(prims, id, c, last, p, nullptr));
}

bool RecordMeasurer::profile(const std::vector<core::Primordium>& prims, int id, int prim,
                             const StudyParameters& p, RingProfile& out) {
  const long long count = static_cast<long long>(prims.size());
  int last = 0;
  if (prim < 0 || !core::analysisWindow(prim, count, p.minPrims, p.maxPrims, last)) return false;
  out.measures = analyse(prims, id, prim, last, p, &out.result);
  out.sums = sums_;
  out.angles.resize(sums_.size());
  for (int k = 0; k < static_cast<int>(sums_.size()); ++k)
    out.angles[k] = core::ringAngle(k, static_cast<int>(sums_.size()));
  out.organAngle = prims[prim].angle;
  return true;
}

}  // namespace study
