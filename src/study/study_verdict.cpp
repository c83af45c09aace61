/*
 * Builds a single line of text from the pooled summary: the counts, then an answer for each null
 * that was run, then the parameters. Each answer pairs a verdict with its p-value as text. The
 * nulls' options decide which p-values are read, so they must be the ones the summary was computed
 * with.
 */
#include "study/study_verdict.h"

#include <cmath>
#include <cstdio>

#include "study/number_text.h"

namespace study {

namespace {

// Keeps two significant digits: 0.412 becomes 0.41.
std::string pText(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g", p);
  return text;
}

// NaN is handled first, because its comparison with the level is false and would read as "not
// better than". The verdict uses the unrounded p: 0.0504 is shown as 0.05 and still gives "not
// better than", while exactly 0.05 counts as better.
std::string answer(const char* against, double p, const std::string& pShown) {
  if (std::isnan(p)) return std::string("no test against ") + against + " (nothing to test)";
  return std::string(p <= kVerdictLevel ? "better than " : "not better than ") + against +
         " (p = " + pShown + ")";
}

}  // namespace

std::string verdictLine(const RecordSummary& pooled, const NullOptions& nulls,
                        const StudyParameters& p) {
  std::string line = std::to_string(pooled.plants) + (pooled.plants == 1 ? " plant, " : " plants, ") +
                     std::to_string(pooled.informative) + " informative organs";
  // With 40 analyses and 36 informative ones, the line adds that 4 were left out.
  if (pooled.analyses > pooled.informative)
    line += " (" + std::to_string(pooled.analyses - pooled.informative) + " uninformative left out)";
  std::string answers;
  const auto add = [&](const std::string& a) { answers += (answers.empty() ? "" : "; ") + a; };
  if (nulls.position) add(answer("random placement", pooled.pPosition, pText(pooled.pPosition)));
  if (nulls.shuffle)
    add(answer("shuffled order", pooled.pShuffle,
               pText(pooled.pShuffle) + " ± " + pText(pooled.pShuffleSe)));
  if (nulls.golden)
    add(answer("a 137.5° clock", pooled.pGolden, pText(pooled.pGolden)));
  line += ": " + (answers.empty() ? std::string("no null run (--null position, shuffle, golden)")
                                  : answers);
  line += "; alpha " + numberText(p.analysis.alpha) + ", beta " + numberText(p.analysis.beta) +
          ", Distance " + numberText(p.analysis.distance) + ", RingPoints " +
          std::to_string(p.analysis.ringPoints) + ", MinPrims " + std::to_string(p.minPrims) +
          ", MaxPrims " + std::to_string(p.maxPrims);
  return line;
}

}  // namespace study
