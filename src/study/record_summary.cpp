/*
 * Reduces lists of OrganMeasures to one RecordSummary and renders summaries as CSV or as an
 * aligned text table. Both summarize functions feed a SummaryValues, which gathers values and
 * counts in add and takes the medians once in summary; the pooled form differs only in adding
 * several lists first. NaN stands for an undefined value: it is dropped before a median or
 * quantile, returned when nothing is left, and shown as a dash in the table.
 */
#include "record_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "number_text.h"

namespace study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Drops the NaNs; true when a -0 is left, whose place among the +0s that compare equal
// to it a sort and a selection need not agree on.
bool keepDefined(std::vector<double>& values) {
  bool negativeZero = false;
  std::size_t n = 0;
  // Compacts in place: n never runs ahead of the element being read, so no value is overwritten
  // before it has been tested.
  for (const double v : values) {
    if (std::isnan(v)) continue;
    negativeZero |= v == 0 && std::signbit(v);
    values[n++] = v;
  }
  values.resize(n);
  return negativeZero;
}

// The median of `values` (NaN left out), reordering them. Equal doubles other than
// +0 and -0 are the same bits, so selecting the middle values gives what sorting all
// does; with a -0 among them they are sorted.
double medianInPlace(std::vector<double>& values) {
  const bool negativeZero = keepDefined(values);
  const std::size_t n = values.size();
  if (n == 0) return kNaN;
  if (negativeZero) {
    std::sort(values.begin(), values.end());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2) return *middle;
  // nth_element leaves nothing greater than *middle before it, so the largest of that front part
  // is the lower middle value: for {4, 1, 3, 2} *middle is 3, the largest before it 2, and the
  // median 2.5.
  return (*std::max_element(values.begin(), middle) + *middle) / 2;
}

// What a summary takes its medians of, analysis by analysis.
struct SummaryValues {
  std::vector<double> absDeviation, shareBelow, ratio;
  std::size_t analyses = 0, deviations = 0, within = 0;

  void reserve(std::size_t n) {
    absDeviation.reserve(n);
    shareBelow.reserve(n);
    ratio.reserve(n);
  }

  void add(const std::vector<OrganMeasures>& analyses) {
    this->analyses += analyses.size();
    for (const OrganMeasures& m : analyses) {
      absDeviation.push_back(std::fabs(m.deviationDeg));
      shareBelow.push_back(m.shareBelow);
      ratio.push_back(m.ratio);
      if (!std::isnan(m.deviationDeg)) {
        ++deviations;
        if (std::fabs(m.deviationDeg) <= 20) ++within;
      }
    }
  }

  // Reorders the values.
  RecordSummary summary(std::string record, std::string plant) {
    RecordSummary s;
    s.record = std::move(record);
    s.plant = std::move(plant);
    s.analyses = analyses;
    // Each list is reordered on its own, so from here on the same index no longer means the same
    // analysis across the three.
    s.medianAbsDeviationDeg = medianInPlace(absDeviation);
    // The share is of the defined deviations: with 4 analyses, one of them NaN and two within 20
    // degrees, it is 2 / 3, not 2 / 4.
    s.within20Deg = deviations ? static_cast<double>(within) / deviations : kNaN;
    s.medianShareBelow = medianInPlace(shareBelow);
    s.medianRatio = medianInPlace(ratio);
    // No null model is known here; NaN marks the three as undefined until a caller fills them in.
    s.nullLow = s.nullHigh = s.pShuffle = kNaN;
    return s;
  }
};

}  // namespace

double median(std::vector<double> values) { return medianInPlace(values); }

double quantile(std::vector<double> values, double q) {
  keepDefined(values);
  if (values.empty()) return kNaN;
  std::sort(values.begin(), values.end());
  // The position among the sorted values, which needs q within 0..1 to stay inside them. For {1,
  // 2, 3, 4} and q = 0.025, h is 0.075, lo 0 and hi 1, giving 1.075; capping hi covers q = 1,
  // where lo is already the last index.
  const double h = (values.size() - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, values.size() - 1);
  return values[lo] + (h - lo) * (values[hi] - values[lo]);
}

RecordSummary summarize(const std::vector<OrganMeasures>& analyses, std::string record,
                        std::string plant) {
  SummaryValues values;
  values.reserve(analyses.size());
  values.add(analyses);
  return values.summary(std::move(record), std::move(plant));
}

RecordSummary summarizePooled(const std::vector<std::vector<OrganMeasures>>& records,
                              std::string record, std::string plant) {
  SummaryValues values;
  std::size_t n = 0;
  for (const auto& analyses : records) n += analyses.size();
  values.reserve(n);
  for (const auto& analyses : records) values.add(analyses);
  return values.summary(std::move(record), std::move(plant));
}

std::string summaryCsvHeader(bool withNull) {
  std::string h =
      "record,plant,analyses,median_abs_deviation_deg,within_20_deg,median_share_below,"
      "median_ratio";
  if (withNull) h += ",null_share_below_low,null_share_below_high,p_shuffle";
  return h;
}

std::string summaryCsvLine(const RecordSummary& s, bool withNull) {
  // The order must follow summaryCsvHeader column by column. Only the two names are free text, so
  // only they go through csvField.
  std::string line = csvField(s.record) + "," + csvField(s.plant) + "," +
                     std::to_string(s.analyses) + "," + numberText(s.medianAbsDeviationDeg) +
                     "," + numberText(s.within20Deg) + "," + numberText(s.medianShareBelow) +
                     "," + numberText(s.medianRatio);
  if (withNull)
    line += "," + numberText(s.nullLow) + "," + numberText(s.nullHigh) + "," +
            numberText(s.pShuffle);
  return line;
}

std::string summaryTable(const std::vector<RecordSummary>& rows, bool withNull) {
  auto fixed = [](double v, int digits) {
    if (std::isnan(v)) return std::string("-");
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return std::string(text);
  };
  std::vector<std::vector<std::string>> cells;
  cells.push_back({"record", "plant", "analyses", "median |dev| deg", "within 20 deg",
                   "median share below", "median ratio"});
  if (withNull)
    for (const char* h : {"null 2.5%", "null 97.5%", "p_shuffle"}) cells.back().push_back(h);
  for (const RecordSummary& s : rows) {
    cells.push_back({s.record, s.plant, std::to_string(s.analyses),
                     fixed(s.medianAbsDeviationDeg, 1), fixed(s.within20Deg, 2),
                     fixed(s.medianShareBelow, 3), fixed(s.medianRatio, 3)});
    if (withNull)
      for (const std::string& v :
           {fixed(s.nullLow, 3), fixed(s.nullHigh, 3), fixed(s.pShuffle, 4)})
        cells.back().push_back(v);
  }
  // One width per header cell, so no row may have more cells than the header; both withNull
  // branches therefore add three.
  std::vector<std::size_t> width(cells[0].size(), 0);
  for (const auto& row : cells)
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  std::string text;
  for (const auto& row : cells) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Names left-aligned, numbers right-aligned.
      const std::string pad(width[i] - row[i].size(), ' ');
      text += (i == 0 ? "" : "  ") + (i < 2 ? row[i] + pad : pad + row[i]);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

}  // namespace study
