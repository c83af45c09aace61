/*
 * Condenses the measures of separate analyses into summary rows, then writes those rows as CSV, as
 * plain numbers or as an aligned table. SummaryValues gathers the informative analyses and turns
 * them into a RecordSummary; a pooled row goes through the same steps over several records, after
 * which its plant count and circular statistics are replaced by ones taken plant by plant. Fields
 * that belong to a null model leave here as NaN. Output is driven by constant tables of columns:
 * headers, lines and numbers walk the same tables in the same order, which keeps each name above
 * its value.
 */
#include "study/measure/record_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "study/measure/circular_statistics.h"
#include "study/number_text.h"

namespace study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Drops the NaNs; true when a -0 is left, whose place among the +0s that compare equal
// to it a sort and a selection need not agree on.
bool keepDefined(std::vector<double>& values) {
  // Both zeros pass v == 0, so signbit is what tells them apart.
  bool negativeZero = false;
  std::size_t n = 0;
  for (const double v : values) {
    if (std::isnan(v)) continue;
    negativeZero |= v == 0 && std::signbit(v);
    // Compacts in place: n never runs ahead of the element being read, so no unread value is
    // overwritten. {3, NaN, 1} becomes {3, 1} after the resize.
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
  // Counted after the NaNs are gone, as they must not shift the middle; they would also break the
  // ordering that sort and nth_element rely on.
  const std::size_t n = values.size();
  if (n == 0) return kNaN;
  if (negativeZero) {
    std::sort(values.begin(), values.end());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  // Leaves at index n / 2 the value a full sort would put there, with nothing greater before it.
  // {4, 1, 3, 2} gets 3 at index 2 and {1, 2} in some order in front.
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2) return *middle;
  // For an even count the lower middle value is the greatest of the front part: in the example
  // above (2 + 3) / 2 = 2.5. The front part cannot be empty, since n is at least 2 here.
  return (*std::max_element(values.begin(), middle) + *middle) / 2;
}

// What a summary takes its medians of, informative analysis by analysis.
struct SummaryValues {
  // One entry per informative analysis in each list, NaNs included; medianInPlace drops those
  // later. The signed deviation is kept beside its absolute value because the circular statistics
  // need the direction.
  std::vector<double> absDeviation, shareBelow, ratio, deviation;
  std::size_t analyses = 0, informative = 0, deviations = 0, within = 0;

  void reserve(std::size_t n) {
    absDeviation.reserve(n);
    shareBelow.reserve(n);
    ratio.reserve(n);
    deviation.reserve(n);
  }

  // Adds to what is already held, so a pooled summary calls it once per record.
  void add(const std::vector<OrganMeasures>& analyses) {
    // The parameter hides the counter of the same name, hence the explicit this.
    this->analyses += analyses.size();
    for (const OrganMeasures& m : analyses) {
      if (!m.informative) continue;
      ++informative;
      absDeviation.push_back(std::fabs(m.deviationDeg));
      shareBelow.push_back(m.shareBelow);
      ratio.push_back(m.ratio);
      deviation.push_back(m.deviationDeg);
      // The share within 20 degrees is taken over defined deviations only, so an undefined one
      // counts neither for nor against; exactly 20 on either side is within.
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
    s.informative = informative;
    s.plants = informative > 0 ? 1 : 0;
    // Reads the deviations in the order they were added; the medians below reorder and shorten the
    // other three lists, which then no longer match this one index by index.
    const CircularSummary circular = circularSummary(deviation);
    s.circularMeanDeg = circular.meanDeg;
    s.resultantLength = circular.resultantLength;
    s.pVTest = circular.pVTest;
    s.medianAbsDeviationDeg = medianInPlace(absDeviation);
    // The cast keeps this from being an integer division: 3 of 4 gives 0.75, not 0. Without a
    // defined deviation the share is NaN rather than 0.
    s.within20Deg = deviations ? static_cast<double>(within) / deviations : kNaN;
    s.medianShareBelow = medianInPlace(shareBelow);
    s.medianRatio = medianInPlace(ratio);
    // NaN marks a null that has not been run, where the struct's default of 0 would read as a
    // result. The counts belowHalf and aboveHalf are integers and stay 0.
    s.nullLow = s.nullHigh = s.pShuffle = s.pShuffleSe = s.shuffleTies = s.qShuffle =
        s.shuffleStatistic = kNaN;
    s.pPosition = s.qPosition = kNaN;
    s.medianAbsErrorFieldDeg = s.medianAbsErrorClockDeg = s.pGolden = s.qGolden = kNaN;
    return s;
  }
};

std::string countText(std::size_t n) { return std::to_string(n); }

}  // namespace

// Takes a copy, so the reordering does not reach the caller's values.
double median(std::vector<double> values) { return medianInPlace(values); }

double quantile(std::vector<double> values, double q) {
  keepDefined(values);
  if (values.empty()) return kNaN;
  std::sort(values.begin(), values.end());
  // The fractional position of q among indices 0 to n - 1. Four values with q = 0.975 give h =
  // 2.925, so the result lies 0.925 of the way from values[2] to values[3]. q must be within 0 to
  // 1, or the index leaves the list.
  const double h = (values.size() - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  // At q = 1, or with a single value, lo is already the last index; the cap keeps hi inside the
  // list and the interpolation then adds nothing.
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

// Goes over the records twice: first to number the plants and count their informative analyses,
// then to collect the values into lists of the right capacity.
RecordSummary summarizePooled(const std::vector<std::vector<OrganMeasures>>& records,
                              const std::vector<int>& plantOf, std::string record,
                              std::string plant) {
  SummaryValues values;
  std::size_t n = 0;
  for (const auto& analyses : records) n += analyses.size();
  values.reserve(n);
  // Each plant's informative deviations, over all its records, in order of first record.
  std::map<int, std::size_t> plantIndex;
  std::vector<std::vector<double>> deviations;
  std::vector<std::size_t> plantInformative;  // room for each plant's deviations, made once
  for (std::size_t i = 0; i < records.size(); ++i) {
    // emplace inserts only for a plant not met before and otherwise returns the index it has, so k
    // equals the size exactly when the plant is new. plantOf {7, 3, 7} gives 0, 1, 0. A plantOf
    // shorter than records makes at() throw.
    const std::size_t k = plantIndex.emplace(plantOf.at(i), plantInformative.size()).first->second;
    if (k == plantInformative.size()) plantInformative.push_back(0);
    for (const OrganMeasures& m : records[i]) plantInformative[k] += m.informative != 0;
  }
  deviations.resize(plantInformative.size());
  for (std::size_t k = 0; k < deviations.size(); ++k) deviations[k].reserve(plantInformative[k]);
  for (std::size_t i = 0; i < records.size(); ++i) {
    values.add(records[i]);
    const std::size_t k = plantIndex.at(plantOf.at(i));
    for (const OrganMeasures& m : records[i])
      if (m.informative) deviations[k].push_back(m.deviationDeg);
  }
  // Its medians and counts stand, but its circular statistics treat each analysis as a unit and
  // its plant count is at most 1; both are overwritten below.
  RecordSummary s = values.summary(std::move(record), std::move(plant));
  std::vector<CircularSummary> plants;
  std::size_t withInformative = 0;
  for (const std::vector<double>& d : deviations) {
    // A plant with no informative analysis still hands the summary of an empty list to the
    // pooling, but is not counted in plants.
    plants.push_back(circularSummary(d));
    if (!d.empty()) ++withInformative;
  }
  s.plants = withInformative;
  const CircularSummary pooled = pooledCircularSummary(plants);
  s.circularMeanDeg = pooled.meanDeg;
  s.resultantLength = pooled.resultantLength;
  s.pVTest = pooled.pVTest;
  return s;
}

namespace {

// One summary column: its CSV name, its name in the table, its value and digits there
// (-1: a whole number). `value` null: one of the counts (cellValue).
struct Column {
  const char* csv;
  const char* table;
  // A pointer to member, so one constant table serves whichever row is passed in. The counts are
  // of type std::size_t, which this pointer cannot name.
  double RecordSummary::*value;
  // In the table, 4 also selects exponent form for small values (see summaryTable).
  int digits;
};

// Values here and in kOldNull must not be null: their readers dereference them directly, without
// going through cellValue.
const Column kBase[] = {
    {"median_abs_deviation_deg", "median |dev| deg", &RecordSummary::medianAbsDeviationDeg, 1},
    {"within_20_deg", "within 20 deg", &RecordSummary::within20Deg, 2},
    {"median_share_below", "median share below", &RecordSummary::medianShareBelow, 3},
    {"median_ratio", "median ratio", &RecordSummary::medianRatio, 3},
};
const Column kOldNull[] = {
    {"null_share_below_low", "null 2.5%", &RecordSummary::nullLow, 3},
    {"null_share_below_high", "null 97.5%", &RecordSummary::nullHigh, 3},
    {"p_shuffle", "p_shuffle", &RecordSummary::pShuffle, 4},
};
const Column kCircular[] = {
    {"informative", "informative", nullptr, -1},
    {"circular_mean_deg", "circ mean deg", &RecordSummary::circularMeanDeg, 1},
    {"resultant_length", "R", &RecordSummary::resultantLength, 3},
    {"p_vtest", "p_vtest", &RecordSummary::pVTest, 4},
};
const Column kPosition[] = {
    {"below_half", "below 0.5", nullptr, -1},
    {"above_half", "above 0.5", nullptr, -1},
    {"p_position", "p_position", &RecordSummary::pPosition, 4},
    {"q_position", "q_position", &RecordSummary::qPosition, 4},
};
const Column kShuffle[] = {
    {"shuffle_statistic", "shuffle stat", &RecordSummary::shuffleStatistic, 3},
    {"null_share_below_low", "null 2.5%", &RecordSummary::nullLow, 3},
    {"null_share_below_high", "null 97.5%", &RecordSummary::nullHigh, 3},
    {"p_shuffle", "p_shuffle", &RecordSummary::pShuffle, 4},
    {"p_shuffle_se", "se", &RecordSummary::pShuffleSe, 4},
    {"shuffle_ties", "ties", &RecordSummary::shuffleTies, -1},
    {"q_shuffle", "q_shuffle", &RecordSummary::qShuffle, 4},
};
const Column kGolden[] = {
    {"median_abs_error_field_deg", "field err deg", &RecordSummary::medianAbsErrorFieldDeg, 1},
    {"median_abs_error_clock_deg", "clock err deg", &RecordSummary::medianAbsErrorClockDeg, 1},
    {"p_golden", "p_golden", &RecordSummary::pGolden, 4},
    {"q_golden", "q_golden", &RecordSummary::qGolden, 4},
};

// Taking the array by reference lets N be deduced. The stored pointers stay valid because the
// column tables last for the whole program.
template <std::size_t N>
void append(std::vector<const Column*>& out, const Column (&columns)[N]) {
  for (const Column& c : columns) out.push_back(&c);
}

// The columns after the base ones that `columns` asks for, in order.
std::vector<const Column*> extraColumns(const SummaryColumns& columns) {
  std::vector<const Column*> out;
  if (columns.statistics) append(out, kCircular);
  if (columns.position) append(out, kPosition);
  if (columns.shuffle) append(out, kShuffle);
  if (columns.golden) append(out, kGolden);
  return out;
}

// A column's cell: its value, or for a count the count it names.
double cellValue(const RecordSummary& s, const Column& c) {
  if (c.value) return s.*c.value;
  const std::string name = c.csv;
  // Counts are matched by CSV name, and any name other than the first two yields aboveHalf; a
  // further count column needs its own case here.
  const std::size_t n = name == "informative" ? s.informative
                        : name == "below_half" ? s.belowHalf
                                               : s.aboveHalf;
  return static_cast<double>(n);
}

std::string baseHeader() {
  std::string h = "record,plant,analyses";
  for (const Column& c : kBase) h += std::string(",") + c.csv;
  return h;
}

std::string baseLine(const RecordSummary& s) {
  std::string line = csvField(s.record) + "," + csvField(s.plant) + "," + countText(s.analyses);
  for (const Column& c : kBase) line += "," + numberText(s.*c.value);
  return line;
}

}  // namespace

std::string summaryCsvHeader(bool withNull) {
  std::string h = baseHeader();
  if (withNull)
    for (const Column& c : kOldNull) h += std::string(",") + c.csv;
  return h;
}

std::string summaryCsvLine(const RecordSummary& s, bool withNull) {
  std::string line = baseLine(s);
  if (withNull)
    for (const Column& c : kOldNull) line += "," + numberText(s.*c.value);
  return line;
}

std::string summaryCsvHeader(const SummaryColumns& columns) {
  std::string h = baseHeader();
  for (const Column* c : extraColumns(columns)) h += std::string(",") + c->csv;
  return h;
}

std::string summaryCsvLine(const RecordSummary& s, const SummaryColumns& columns) {
  std::string line = baseLine(s);
  for (const Column* c : extraColumns(columns)) line += "," + numberText(cellValue(s, *c));
  return line;
}

// Follows the order of summaryCsvLine without the two text columns, so number i belongs to header
// column i + 2.
std::vector<double> summaryNumbers(const RecordSummary& s, const SummaryColumns& columns) {
  std::vector<double> out = {static_cast<double>(s.analyses)};
  for (const Column& c : kBase) out.push_back(s.*c.value);
  for (const Column* c : extraColumns(columns)) out.push_back(cellValue(s, *c));
  return out;
}

std::string uninformativeNote(const RecordSummary& pooled) {
  // Cannot wrap below zero, since informative analyses are counted among all analyses.
  const std::size_t left = pooled.analyses - pooled.informative;
  if (left == 0) return "";
  return countText(left) + " of " + countText(pooled.analyses) +
         " analyses are uninformative (nothing acts on the organ, no ring point, or a flat "
         "ring) and are left out of the summaries and nulls";
}

std::string summaryTable(const std::vector<RecordSummary>& rows, const SummaryColumns& columns) {
  auto fixed = [](double v, int digits) {
    if (std::isnan(v)) return std::string("-");
    char text[48];
    // Whole numbers come first, then small four-digit values: 0.00042 prints as 4.2e-04 instead of
    // 0.0004, while an exact 0 stays 0.0000.
    if (digits < 0)
      std::snprintf(text, sizeof text, "%.0f", v);
    else if (digits == 4 && v != 0 && v < 1e-3)
      std::snprintf(text, sizeof text, "%.1e", v);
    else
      std::snprintf(text, sizeof text, "%.*f", digits, v);
    return std::string(text);
  };
  const std::vector<const Column*> extra = extraColumns(columns);
  std::vector<std::vector<std::string>> cells;
  // The headings form the first row, so they take part in the column widths.
  cells.push_back({"record", "plant", "analyses"});
  for (const Column& c : kBase) cells.back().push_back(c.table);
  for (const Column* c : extra) cells.back().push_back(c->table);
  for (const RecordSummary& s : rows) {
    cells.push_back({s.record, s.plant, countText(s.analyses)});
    for (const Column& c : kBase) cells.back().push_back(fixed(s.*c.value, c.digits));
    for (const Column* c : extra) cells.back().push_back(fixed(cellValue(s, *c), c->digits));
  }
  // Sized from the heading row; the other rows are built from the same column lists and so have as
  // many cells.
  std::vector<std::size_t> width(cells[0].size(), 0);
  for (const auto& row : cells)
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  std::string text;
  for (const auto& row : cells) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Names left-aligned, numbers right-aligned.
      const std::string pad(width[i] - row[i].size(), ' ');
      // Text columns 0 and 1 are padded after, the rest before: at width 5, "12" becomes "12   "
      // or "   12".
      text += (i == 0 ? "" : "  ") + (i < 2 ? row[i] + pad : pad + row[i]);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

}  // namespace study
