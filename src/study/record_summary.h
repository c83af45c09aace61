#pragma once
// Per-record summaries of the measures, and the pooled one over all records.
//
// Medians leave out the values that are not defined (NaN); with none left a median is
// NaN. The median of an even count is the mean of the middle two. The pooled row takes
// the medians over all analyses of all records together, not the median of the
// records' medians.

#include <cstddef>
#include <string>
#include <vector>

#include "organ_measures.h"

namespace study {

struct RecordSummary {
  std::string record;  // the record id, or "all" for the pooled row
  std::string plant;   // the plant, or "all"
  std::size_t analyses = 0;
  double medianAbsDeviationDeg = 0;  // median of |deviation_deg|
  double within20Deg = 0;            // share of analyses with |deviation_deg| <= 20
  double medianShareBelow = 0;
  double medianRatio = 0;
  // The null model's, NaN without one: the 2.5 % and 97.5 % quantiles of the
  // shuffles' median share_below, and p_shuffle.
  double nullLow = 0;
  double nullHigh = 0;
  double pShuffle = 0;
};

double median(std::vector<double> values);
// Quantile q (0..1) with linear interpolation between order statistics (R's type 7,
// NumPy's default), NaN left out.
double quantile(std::vector<double> values, double q);

RecordSummary summarize(const std::vector<OrganMeasures>& analyses, std::string record,
                        std::string plant);
// The summary of several records' analyses taken together, as summarize of their
// concatenation in this order gives it (the pooled row).
RecordSummary summarizePooled(const std::vector<std::vector<OrganMeasures>>& records,
                              std::string record, std::string plant);

// The summary's CSV: a header and one line per summary. The three null-model columns
// (null_share_below_low, null_share_below_high, p_shuffle) only `withNull`.
std::string summaryCsvHeader(bool withNull);
std::string summaryCsvLine(const RecordSummary& s, bool withNull);
// The same as an aligned table for a person, with a line of column names.
std::string summaryTable(const std::vector<RecordSummary>& rows, bool withNull);

}  // namespace study
