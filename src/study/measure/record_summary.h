#pragma once
// Per-record summaries of the measures, and the pooled one over all records.
//
// Summaries take only the informative analyses (core/informative.h) and count the
// others. Medians leave out the values that are not defined (NaN); with none left a
// median is NaN. The median of an even count is the mean of the middle two. The pooled
// row takes the medians over all informative analyses of all records together, not the
// median of the records' medians; its circular statistics take the plant as the unit
// (circular_statistics.h): the records of one plant (plantUnits in study_records.h, a
// plant split at a missing angle being several records) are pooled into one plant's
// deviations first.

#include <cstddef>
#include <string>
#include <vector>

#include "study/measure/organ_measures.h"

namespace study {

struct RecordSummary {
  std::string record;  // the record id, or "all" for the pooled row
  std::string plant;   // the plant, or "all"
  std::size_t analyses = 0;     // every analysis, informative or not
  std::size_t informative = 0;  // the analyses the rest is taken from
  std::size_t plants = 1;       // plants that have an informative analysis (pooled row)
  double medianAbsDeviationDeg = 0;  // median of |deviation_deg|
  double within20Deg = 0;            // share of analyses with |deviation_deg| <= 20
  double medianShareBelow = 0;
  double medianRatio = 0;
  // Circular statistics of deviation_deg (circular_statistics.h).
  double circularMeanDeg = 0;
  double resultantLength = 0;
  double pVTest = 0;  // V-test toward 0
  // The position null (position_null.h), NaN when not run.
  std::size_t belowHalf = 0;  // informative analyses with share_below < 0.5
  std::size_t aboveHalf = 0;  // ... > 0.5
  double pPosition = 0;
  double qPosition = 0;
  // The shuffle null (null_model.h), NaN when not run: the observed statistic, the
  // 2.5 % and 97.5 % quantiles of the shuffles' statistic, p, its Monte Carlo
  // standard error, and the shuffles whose statistic equals the observed one.
  double shuffleStatistic = 0;
  double nullLow = 0;
  double nullHigh = 0;
  double pShuffle = 0;
  double pShuffleSe = 0;
  double shuffleTies = 0;
  double qShuffle = 0;
  // The clock null (clock_null.h), NaN when not run.
  double medianAbsErrorFieldDeg = 0;
  double medianAbsErrorClockDeg = 0;
  double pGolden = 0;
  double qGolden = 0;
};

// The columns of a summary beyond the base ones: the informative count and circular
// statistics (`statistics`), and those of each null that was run.
struct SummaryColumns {
  bool statistics = true;
  bool position = false;
  bool shuffle = false;
  bool golden = false;
  bool anyNull() const { return position || shuffle || golden; }
};

double median(std::vector<double> values);
// Quantile q (0..1) with linear interpolation between order statistics (R's type 7,
// NumPy's default), NaN left out.
double quantile(std::vector<double> values, double q);

RecordSummary summarize(const std::vector<OrganMeasures>& analyses, std::string record,
                        std::string plant);
// The summary of several records' analyses taken together, as summarize of their
// concatenation in this order gives it (the pooled row), except its plant count and
// circular statistics, which take plantOf[i] as the plant of records[i] (any ints:
// equal ints, one plant).
RecordSummary summarizePooled(const std::vector<std::vector<OrganMeasures>>& records,
                              const std::vector<int>& plantOf, std::string record,
                              std::string plant);

// The summary's CSV: a header and one line per summary, the base columns
// (record .. median_ratio) then those `columns` asks for.
std::string summaryCsvHeader(const SummaryColumns& columns);
std::string summaryCsvLine(const RecordSummary& s, const SummaryColumns& columns);
// The base columns alone, as the sweeps' per-record tables have them; `withNull` adds
// null_share_below_low, null_share_below_high and p_shuffle.
std::string summaryCsvHeader(bool withNull);
std::string summaryCsvLine(const RecordSummary& s, bool withNull);
// The values of the line's columns after record and plant, as numbers (counts too).
std::vector<double> summaryNumbers(const RecordSummary& s, const SummaryColumns& columns);
// The same as an aligned table for a person, with a line of column names.
std::string summaryTable(const std::vector<RecordSummary>& rows, const SummaryColumns& columns);

// The line on the analyses the summaries left out, e.g. "3 of 40 analyses are
// uninformative (...) and left out of the summaries and nulls"; empty when none is.
std::string uninformativeNote(const RecordSummary& pooled);

}  // namespace study
