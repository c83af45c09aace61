#pragma once
// The three models of placement compared on the same organs by AIC = 2 k - 2 log L:
// uniform (log L = -n log 2 pi, no parameter), the fixed-angle clock (clock_model.h) and
// the field (fit.h).

#include <string>
#include <vector>

namespace study::inference {

struct ModelRow {
  std::string model;
  double logLikelihood = 0;
  int parameters = 0;
  double aic = 0;
  double deltaAic = 0;  // from the least AIC of the table
  int organs = 0;
};

// The rows uniform, clock, field with their AIC and delta AIC.
std::vector<ModelRow> compareModels(int organs, double clockLogL, int clockParameters,
                                    double fieldLogL, int fieldParameters);

// One line saying which model the data favour, and by how much.
std::string verdictLine(const std::vector<ModelRow>& rows);

// models.csv: model,log_likelihood,parameters,aic,delta_aic,organs.
std::string modelsCsvText(const std::vector<ModelRow>& rows);

}  // namespace study::inference
