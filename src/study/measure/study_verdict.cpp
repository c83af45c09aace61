/*
 * Puts the outcome of a study into one line of text: how many plants, records and organs it rests
 * on, what each null that was run says, and the parameters used. verdictLine does the counting and
 * calls nullAnswers, which words the pooled row's p-values. It expects the rows as summarizeStudy
 * lays them out, parallel to data.records with the pooled row last.
 */
#include "study/measure/study_verdict.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "study/number_text.h"

namespace study {

namespace {

// Two significant digits: 0.01234 becomes 0.012 and 0.00001 becomes 1e-05.
std::string pText(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g", p);
  return text;
}

std::string answer(const char* against, double p, const std::string& pShown) {
  // Tested first because NaN <= kVerdictLevel is false, which would report an untested null as
  // "not better than".
  if (std::isnan(p)) return std::string("no test against ") + against + " (nothing to test)";
  // Compares p itself, not the rounded text shown beside it; a p equal to the level counts as
  // better.
  return std::string(p <= kVerdictLevel ? "better than " : "not better than ") + against +
         " (p = " + pShown + ")";
}

}  // namespace

std::string nullAnswers(const RecordSummary& pooled, const NullOptions& nulls) {
  std::string answers;
  const auto add = [&](const std::string& a) { answers += (answers.empty() ? "" : "; ") + a; };
  if (nulls.position) add(answer("random placement", pooled.pPosition, pText(pooled.pPosition)));
  if (nulls.shuffle)
    add(answer("shuffled order", pooled.pShuffle,
               pText(pooled.pShuffle) + " ± " + pText(pooled.pShuffleSe)));
  if (nulls.golden)
    add(answer("a 137.5° clock", pooled.pGolden, pText(pooled.pGolden)));
  return answers.empty() ? std::string("no null run (--null position, shuffle, golden)") : answers;
}

std::string verdictLine(const std::vector<RecordSummary>& summaries, const NullOptions& nulls,
                        const StudyData& data) {
  const RecordSummary& pooled = summaries.back();
  const StudyParameters& p = data.parameters;
  // The plants and records that have an informative analysis.
  const std::vector<int> units = plantUnits(data.records);
  // A set, so a plant split into three informative records counts once here and three times in
  // `records`.
  std::set<int> plants;
  std::size_t records = 0;
  // i + 1 < size keeps the pooled row out of the count.
  for (std::size_t i = 0; i < data.records.size() && i + 1 < summaries.size(); ++i)
    if (summaries[i].informative > 0) {
      plants.insert(units[i]);
      ++records;
    }
  std::string line = std::to_string(plants.size()) + (plants.size() == 1 ? " plant" : " plants");
  // The record count appears only when it differs: five records of two plants read "2 plants (5
  // records)".
  if (records != plants.size())
    line += " (" + std::to_string(records) + (records == 1 ? " record)" : " records)");
  line += ", " + std::to_string(pooled.informative) + " informative organs";
  // With 40 analyses of which 35 are informative this adds "(5 uninformative left out)".
  if (pooled.analyses > pooled.informative)
    line += " (" + std::to_string(pooled.analyses - pooled.informative) + " uninformative left out)";
  line += ": " + nullAnswers(pooled, nulls);
  line += "; alpha " + numberText(p.analysis.alpha) + ", beta " + numberText(p.analysis.beta) +
          ", Distance " + numberText(p.analysis.distance) + ", RingPoints " +
          std::to_string(p.analysis.ringPoints) + ", MinPrims " + std::to_string(p.minPrims) +
          ", MaxPrims " + std::to_string(p.maxPrims);
  return line;
}

}  // namespace study
