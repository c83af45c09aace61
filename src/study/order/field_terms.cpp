/*
 * Builds the table of log densities that the order model looks up instead of computing field
 * analyses during its recursions. fieldNoiseOfFit first merges a fit's estimates into the study
 * parameters. The FieldTerms constructor then runs the analyser for each block state, start and
 * following state that fit the record, and blockTerm reads the stored sums. The table is filled
 * once, so later lookups cost no analysis.
 */
#include "study/order/field_terms.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <string>

#include "core/analysis.h"
#include "core/informative.h"
#include "core/window.h"
#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "study/messages.h"
#include "study/number_text.h"

namespace study::order {

namespace {

// One slot for each state of the following block, plus one for the end of the record.
constexpr int kNexts = kEndOfRecord + 1;

}  // namespace

FieldNoise fieldNoiseOfFit(const std::string& fitCsv, StudyParameters p) {
  const DelimitedTable table = readDelimitedTable(fitCsv, kRecordNamesLimit);
  int name = -1, estimate = -1;
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (table.header[i] == "parameter") name = static_cast<int>(i);
    if (table.header[i] == "estimate") estimate = static_cast<int>(i);
  }
  if (name < 0 || estimate < 0)
    throw StudyError(fitCsv + ": no parameter and estimate columns (is it a fit's fit.csv?)");
  FieldNoise noise;
  struct Wanted {
    const char* key;
    double* into;
    bool found;
  };
  // The pointers lead into the local copy p and into noise, so the loop below fills both in place.
  // If a parameter has several rows, the last one wins.
  Wanted wanted[] = {{"alpha", &p.analysis.alpha, false},
                     {"beta", &p.analysis.beta, false},
                     {"Distance", &p.analysis.distance, false},
                     {"temperature", &noise.law.temperature, false},
                     {"lapse", &noise.law.lapse, false}};
  for (const TextLine& row : table.rows) {
    // A row too short to hold both columns is passed over; if it held a needed parameter, the
    // check after the loop throws.
    if (static_cast<int>(row.fields.size()) <= std::max(name, estimate)) continue;
    for (Wanted& w : wanted)
      if (row.fields[name] == w.key) {
        const std::optional<double> v = parseNumber(row.fields[estimate]);
        if (!v) throw StudyError(fitCsv + ":" + std::to_string(row.number) + ": the estimate of " +
                                 w.key + " is not a number");
        *w.into = *v;
        w.found = true;
      }
  }
  for (const Wanted& w : wanted)
    if (!w.found) throw StudyError(fitCsv + ": no estimate of " + w.key);
  // The comparisons are negated so that a NaN estimate, which parseNumber can return, fails them
  // too.
  if (!(noise.law.temperature > 0) || !(noise.law.lapse >= 0 && noise.law.lapse < 1) ||
      !(p.analysis.alpha >= 0) || !(p.analysis.distance >= 0) || !std::isfinite(p.analysis.beta))
    throw StudyError(fitCsv + ": its estimates are out of range for the placement law (T above 0, "
                     "a lapse from 0 below 1, alpha and Distance from 0)");
  noise.parameters = p;
  return noise;
}

// Entries start at minus infinity, and combinations that do not fit the record keep it, which
// makes them impossible paths.
FieldTerms::FieldTerms(const std::vector<core::Primordium>& prims, const FieldNoise& noise)
    : organs_(prims.size()),
      terms_(prims.size() * kStateCount * kNexts, -std::numeric_limits<double>::infinity()) {
  const StudyParameters& p = noise.parameters;
  const int points = p.analysis.ringPoints;
  if (points < 1)
    throw StudyError("RingPoints " + std::to_string(points) +
                     ": the field's placement law needs at least 1 ring point");
  const long long n = static_cast<long long>(organs_);
  core::Analyser analyser;
  // Each analysis overwrites this one buffer, so its sums must be used before the next call.
  std::vector<double> sums(static_cast<std::size_t>(points));
  std::vector<core::Primordium> window;
  std::vector<int> organAt(organs_);  // the measured organ at each position
  for (std::size_t q = 0; q < organs_; ++q) organAt[q] = static_cast<int>(q);
  const double uninformative = -std::log(inference::kCircle);
  for (std::size_t start = 0; start < organs_; ++start)
    for (int state = 0; state < static_cast<int>(kStateCount); ++state) {
      const BlockState& b = blockStates()[state];
      const std::size_t after = start + b.length;
      if (after > organs_) continue;
      for (int next = 0; next < kNexts; ++next) {
        // The end marker goes only with a block that finishes the record, and a real next state
        // only with one that does not.
        if ((next == kEndOfRecord) != (after == organs_)) continue;
        if (next != kEndOfRecord && after + blockStates()[next].length > organs_) continue;
        for (int k = 0; k < b.length; ++k) organAt[start + k] = static_cast<int>(start) + b.trueOrder[k];
        if (next != kEndOfRecord) {
          const BlockState& t = blockStates()[next];
          for (int k = 0; k < t.length; ++k)
            organAt[after + k] = static_cast<int>(after) + t.trueOrder[k];
        }
        // Positions that are not analysed add nothing, so a block with none of them has the term 0
        // and stays possible.
        double sum = 0;
        for (int k = 0; k < b.length; ++k) {
          const int at = static_cast<int>(start) + k;
          int last = 0;
          if (!core::analysisWindow(at, n, p.minPrims, p.maxPrims, last) || last < at) continue;
          // For a pair at positions 4 and 5, the organ at 4 takes the age of position 5, and the
          // acting organs start at 6, just as for its partner.
          const bool partnerApart = b.kind == Kind::Coinitiated && k == 0;
          window.clear();
          // The organ being placed comes first in the window, and the older ones acting on it
          // follow.
          window.push_back({prims[at + (partnerApart ? 1 : 0)].age, prims[organAt[at]].angle});
          for (int q = at + 1; q <= last; ++q)
            if (!(partnerApart && q == at + 1)) window.push_back({prims[q].age, prims[organAt[q]].angle});
          const int size = static_cast<int>(window.size());
          const core::AnalysisResult r =
              analyser.analyse(window.data(), size, p.analysis, nullptr, sums.data());
          ++analyses_;
          sum += core::isInformative(r, size - 1)
                     ? inference::logPlacement(sums.data(), points, r.least, r.actual, noise.law)
                     : uninformative;
        }
        // The index runs by start, then state, then next, and blockTerm must use the same layout.
        terms_[(start * kStateCount + state) * kNexts + next] = sum;
        // Puts the measured order back for the next combination. The reach of three past this
        // block must cover the longest following block, or its reordering would leak into later
        // terms.
        for (std::size_t q = start; q < organs_ && q < after + 3; ++q) organAt[q] = static_cast<int>(q);
      }
    }
}

double FieldTerms::blockTerm(int state, std::size_t start, int next) const {
  return terms_[(start * kStateCount + state) * kNexts + next];
}

}  // namespace study::order
