#include "record_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "number_text.h"

namespace study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> defined(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
  std::sort(values.begin(), values.end());
  return values;
}

}  // namespace

double median(std::vector<double> values) {
  values = defined(std::move(values));
  const std::size_t n = values.size();
  if (n == 0) return kNaN;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double quantile(std::vector<double> values, double q) {
  values = defined(std::move(values));
  if (values.empty()) return kNaN;
  const double h = (values.size() - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, values.size() - 1);
  return values[lo] + (h - lo) * (values[hi] - values[lo]);
}

RecordSummary summarize(const std::vector<OrganMeasures>& analyses, std::string record,
                        std::string plant) {
  RecordSummary s;
  s.record = std::move(record);
  s.plant = std::move(plant);
  s.analyses = analyses.size();
  std::vector<double> deviation, share, ratio;
  std::size_t within = 0, deviations = 0;
  for (const OrganMeasures& m : analyses) {
    deviation.push_back(std::fabs(m.deviationDeg));
    share.push_back(m.shareBelow);
    ratio.push_back(m.ratio);
    if (!std::isnan(m.deviationDeg)) {
      ++deviations;
      if (std::fabs(m.deviationDeg) <= 20) ++within;
    }
  }
  s.medianAbsDeviationDeg = median(deviation);
  s.within20Deg = deviations ? static_cast<double>(within) / deviations : kNaN;
  s.medianShareBelow = median(share);
  s.medianRatio = median(ratio);
  s.nullLow = s.nullHigh = s.pShuffle = kNaN;
  return s;
}

std::string summaryCsvHeader(bool withNull) {
  std::string h =
      "record,plant,analyses,median_abs_deviation_deg,within_20_deg,median_share_below,"
      "median_ratio";
  if (withNull) h += ",null_share_below_low,null_share_below_high,p_shuffle";
  return h;
}

std::string summaryCsvLine(const RecordSummary& s, bool withNull) {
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
