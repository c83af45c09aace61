/*
 * Builds the caption texts from a study's parameters, counts and p-values. recordCaption and
 * summaryCaption prepare the parts and figureCaption joins them; a part with nothing to say is
 * passed as an empty string and disappears there.
 */
#include "study/plot/figure_caption.h"

#include <cmath>

#include "core/version.h"
#include "study/number_text.h"

namespace study {

std::string parameterText(const StudyParameters& p) {
  return "alpha " + numberText(p.analysis.alpha) + ", beta " + numberText(p.analysis.beta) +
         ", Distance " + numberText(p.analysis.distance) + ", MaxPrims " +
         std::to_string(p.maxPrims);
}

std::string nullText(const RecordSummary& pooled, int shuffles) {
  std::string text;
  auto add = [&](const char* name, double p, const std::string& detail) {
    // NaN stands for a null that was not run, and its detail is dropped with it.
    if (std::isnan(p)) return;
    // Four significant digits, as the summary table writes them.
    text += (text.empty() ? "" : ", ") + std::string(name) + " " +
            QString::number(p, 'g', 4).toStdString() + detail;
  };
  add("p_position", pooled.pPosition, "");
  add("p_shuffle", pooled.pShuffle,
      shuffles > 0 ? " (" + std::to_string(shuffles) + " shuffles)" : std::string());
  add("p_golden", pooled.pGolden, "");
  // Stays empty without the prefix, so that figureCaption leaves the part out.
  return text.empty() ? text : "all records: " + text;
}

QString figureCaption(const std::vector<std::string>& parts) {
  std::string text;
  // Each part brings its own separator, so the version can follow directly and stands alone when
  // every part is empty.
  for (const std::string& part : parts)
    if (!part.empty()) text += part + " · ";
  return QString::fromStdString(text + "qorstudy " + core::kVersion);
}

QString recordCaption(const StudyData& data, const StudyRecord& record, int prim) {
  std::string subject = data.dir + ": " +
                        (record.plant.empty() ? "record " + std::to_string(record.id)
                                              : record.plant + " (record " + std::to_string(record.id) + ")");
  // Primordium 0 is a real one; only a negative number means none.
  if (prim >= 0) subject += ", primordium " + std::to_string(prim);
  return figureCaption({subject, parameterText(data.parameters)});
}

QString summaryCaption(const StudyData& data, const std::vector<RecordSummary>& summaries,
                       int shuffles) {
  const std::size_t n = data.records.size();
  // The last summary is taken as the pooled row, so the order of `summaries` matters. The check
  // for empty is needed because back() on an empty vector is undefined.
  return figureCaption({data.dir + ": " + std::to_string(n) + (n == 1 ? " record" : " records"),
                        parameterText(data.parameters),
                        summaries.empty() ? std::string() : nullText(summaries.back(), shuffles)});
}

}  // namespace study
