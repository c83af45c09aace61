/*
 * Turns organ angles into divergences in degrees and draws their histogram, alone or with a second
 * set outlined over it. Records become one flat list in divergencesDeg, and drawDistributionFigure
 * bins that list itself through binShares, so it takes raw angles and not shares. Both sets use
 * the same bins, and the returned boxes are in page points, indexed by bin.
 */
#include "study/plot/distribution_plot.h"

#include <algorithm>
#include <cmath>

#include <filesystem>

#include "core/constants.h"
#include "core/record.h"
#include "study/plot/chart.h"
#include "study/import/source_import.h"
#include "study/measure/study_run.h"

namespace study {

namespace {

// 360 / 10 gives 36 bins. The cast truncates, so a bin width that does not divide 360 would leave
// the end of the circle without a bin of its own.
constexpr int kBins = static_cast<int>(360 / kDistributionBinDeg);

}  // namespace

// A record of n organs adds n - 1 values, and one with fewer than two adds none. The values follow
// record order with no mark between records.
std::vector<double> divergencesDeg(const std::vector<StudyRecord>& records) {
  std::vector<double> out;
  for (const StudyRecord& r : records)
    for (std::size_t i = 1; i < r.prims.size(); ++i) {
      // The reader's conversion, degrees / 360 * 3.1415 * 2, undone.
      const double turn = (r.prims[i - 1].angle - r.prims[i].angle) / (core::kHalfTurn * 2) * 360;
      // fmod keeps the sign of its argument, so a turn of -222.5 stays -222.5 here and becomes
      // 137.5 on the next line.
      double deg = std::fmod(turn, 360.0);
      if (deg < 0) deg += 360;
      // A tiny negative remainder plus 360 can round to exactly 360, which lies outside [0, 360);
      // it is the same direction as 0.
      if (deg >= 360) deg = 0;
      out.push_back(deg);
    }
  return out;
}

// With the error code, is_directory returns false for a missing path instead of throwing, so such
// a path goes on to importSources.
std::vector<StudyRecord> readStems(const std::string& path, const Notes& notes) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return loadStudy(path, {}, notes).records;
  std::vector<StudyRecord> stems;
  core::RecordLine line;
  for (const ImportedRecord& r : importSources({path}, SourceOptions{}, notes)) {
    // Through the record's line of the model's input, as the import writes it and the
    // model reads it back: the same angles as a directory made from the table.
    std::string text = inputLine(r);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // A record whose line the model's reader refuses is left out without a note from here.
    if (!core::readRecordLine(text, line)) continue;
    StudyRecord s;
    // Counted from the stems kept so far, so the index matches the place in the result even after
    // a skipped record.
    s.index = stems.size();
    s.id = r.id;
    s.plant = r.plant;
    s.prims = line.prims;
    stems.push_back(std::move(s));
  }
  return stems;
}

// Each value adds 1 to its bin and the sum is divided by the number of values, so the shares add
// up to 1. The early return for an empty list avoids 0 / 0.
std::vector<double> binShares(const std::vector<double>& values) {
  std::vector<double> shares(kBins, 0);
  if (values.empty()) return shares;
  for (const double v : values) {
    // 137.5 / 10 = 13.75 falls in bin 13. The clamp keeps a value of 360 or more in bin 35 and a
    // negative one in bin 0, inside the vector.
    const int bin = std::clamp(static_cast<int>(std::floor(v / kDistributionBinDeg)), 0, kBins - 1);
    shares[bin] += 1;
  }
  for (double& s : shares) s /= static_cast<double>(values.size());
  return shares;
}

DistributionFigure drawDistributionFigure(PlotFile& file, const std::vector<double>& measured,
                                          const QString& measuredName,
                                          const std::vector<double>& against,
                                          const QString& againstName) {
  const std::vector<double> m = binShares(measured), a = binShares(against);
  double top = 0;
  for (int i = 0; i < kBins; ++i) top = std::max({top, m[i], a[i]});
  // Leaves 15% of room above the tallest bin: a top share of 0.4 gives an axis up to 0.46. With no
  // values at all, 1 keeps the axis from having zero height.
  top = top > 0 ? top * 1.15 : 1;
  Chart chart(file.painter(), QRectF(0, 4, file.size().width(), file.size().height() - 4),
              {0, 360, "divergence (°), bins of " + QString::number(kDistributionBinDeg) + "°",
               {0, 45, 90, 137.5, 180, 225, 270, 315, 360}, {}},
              {0, top, "share of divergences", {}, {}},
              "Divergence angles: " + measuredName.section(':', 0, 0) +
                  (againstName.isEmpty() ? QString() : " against " + againstName.section(':', 0, 0)));
  DistributionFigure figure;
  figure.plot = chart.plot();
  const QColor fill(0, 114, 178, 150);
  for (int i = 0; i < kBins; ++i) {
    const double x0 = i * kDistributionBinDeg, x1 = x0 + kDistributionBinDeg;
    if (m[i] > 0) chart.rectangle(x0 + 0.6, 0, x1 - 0.6, m[i], fill);
    // Recorded for empty bins too, with zero height, so that the position in measuredBars is the
    // bin number. The 0.6 degrees taken off each side leave a gap of 1.2 between neighbours.
    figure.measuredBars.push_back(QRectF(chart.map(x0 + 0.6, m[i]), chart.map(x1 - 0.6, 0)));
  }
  // The other histogram as a step outline, so that the bars under it stay visible.
  std::vector<double> xs, ys;
  for (int i = 0; i < kBins && !againstName.isEmpty(); ++i) {
    const double x0 = i * kDistributionBinDeg;
    // Two points per bin at the same height: bin 13 ends at x = 140 where bin 14 starts, so the
    // line between them is the vertical riser of the step.
    xs.insert(xs.end(), {x0, x0 + kDistributionBinDeg});
    ys.insert(ys.end(), {a[i], a[i]});
    figure.againstTops.push_back(chart.map(x0 + kDistributionBinDeg / 2, a[i]));
  }
  chart.line(xs, ys, QPen(palette::kVermillion, 1.6));
  chart.vertical(137.5, QPen(palette::kInk, 1, Qt::DashLine));
  figure.golden = chart.map(137.5, 0).x();
  chart.drawFrame();
  std::vector<Chart::Entry> entries{{measuredName, 's', fill}};
  if (!againstName.isEmpty()) entries.push_back({againstName, '-', palette::kVermillion});
  entries.push_back({"137.5° (golden angle)", '-', palette::kInk, Qt::DashLine});
  // Comes after all the drawing, because the legend looks for a place free of the data drawn so
  // far.
  figure.legend = chart.legend(entries);
  return figure;
}

// The colon after `what` is where drawDistributionFigure cuts the name for its title, so a colon
// inside `what` would shorten the title further.
std::string stemsName(const std::string& what, std::size_t records, std::size_t divergences) {
  return what + ": " + std::to_string(records) + (records == 1 ? " record, " : " records, ") +
         std::to_string(divergences) + " divergences";
}

}  // namespace study
