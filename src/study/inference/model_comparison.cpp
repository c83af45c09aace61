/*
 * Puts three log likelihoods on one scale and reports their ranking. compareModels builds the
 * table and fills in each AIC and its gap to the smallest; verdictLine and modelsCsvText only read
 * that table, as a sentence and as CSV, so the gaps must be filled in before either is called.
 */
#include "study/inference/model_comparison.h"

#include <algorithm>
#include <cmath>

#include "study/inference/placement_law.h"
#include "study/number_text.h"

namespace study::inference {

std::vector<ModelRow> compareModels(int organs, double clockLogL, int clockParameters,
                                    double fieldLogL, int fieldParameters) {
  std::vector<ModelRow> rows = {
      {"uniform", -organs * std::log(kCircle), 0, 0, 0, organs},
      {"clock", clockLogL, clockParameters, 0, 0, organs},
      {"field", fieldLogL, fieldParameters, 0, 0, organs}};
  double least = INFINITY;
  for (ModelRow& r : rows) {
    r.aic = 2.0 * r.parameters - 2.0 * r.logLikelihood;
    least = std::min(least, r.aic);
  }
  // A second pass, since the least is known only after the first: AICs 36.8, 34 and 31 give gaps
  // 5.8, 3 and 0.
  for (ModelRow& r : rows) r.deltaAic = r.aic - least;
  return rows;
}

std::string verdictLine(const std::vector<ModelRow>& rows) {
  std::vector<const ModelRow*> order;
  for (const ModelRow& r : rows) order.push_back(&r);
  // Two rows at least are needed, as order[0] and order[1] are read below. Pointers are sorted,
  // not rows, and a tie keeps table order.
  std::stable_sort(order.begin(), order.end(),
                   [](const ModelRow* a, const ModelRow* b) { return a->aic < b->aic; });
  char gap[32];
  std::snprintf(gap, sizeof gap, "%.1f", order[1]->deltaAic);
  std::string line = "the data favour the " + order[0]->model + " model (delta AIC " + gap +
                     " to the " + order[1]->model + " model";
  // Below 2 the support is about the same (the usual reading of AIC differences).
  if (order[1]->deltaAic < 2) line += "; below 2, no clear preference";
  return line + ")";
}

std::string modelsCsvText(const std::vector<ModelRow>& rows) {
  std::string out = "model,log_likelihood,parameters,aic,delta_aic,organs\n";
  for (const ModelRow& r : rows)
    out += r.model + "," + numberText(r.logLikelihood) + "," + std::to_string(r.parameters) + "," +
           numberText(r.aic) + "," + numberText(r.deltaAic) + "," + std::to_string(r.organs) + "\n";
  return out;
}

}  // namespace study::inference
