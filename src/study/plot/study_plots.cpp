/*
 * Draws three figures on a PlotFile's painter: a record's panels over its organs, the inhibition
 * around one organ's ring, and the medians of all records. Each function computes its axis ranges
 * first, since a Chart maps data to the page through them, then draws guides and data, then the
 * frame, and the legend last, because the legend is placed by what has been drawn. Each returns
 * places on the page, in points, of what it drew. None calls finish(), so writing the file is left
 * to the caller.
 */
#include "study/plot/study_plots.h"

#include <algorithm>
#include <cmath>

#include "study/plot/chart.h"

namespace study {

namespace {

QString recordName(const StudyRecord& record) {
  const QString id = QString::number(record.id);
  return record.plant.empty() ? "Record " + id
                              : QString::fromStdString(record.plant) + " (record " + id + ")";
}

QString degreeText(double v) { return QString::number(v, 'g', 6) + QChar(0x00B0); }

// NaN and infinite values are skipped, so one undefined measure cannot spoil an axis range;
// `otherwise` is returned when no finite value is left, as for an empty vector.
double finiteMax(const std::vector<double>& values, double otherwise) {
  double m = -INFINITY;
  for (const double v : values)
    if (std::isfinite(v)) m = std::max(m, v);
  return std::isfinite(m) ? m : otherwise;
}

}  // namespace

RecordFigure drawRecordFigure(PlotFile& file, const StudyRecord& record,
                              const std::vector<OrganMeasures>& measures) {
  QPainter& p = file.painter();
  const QSizeF size = file.size();
  // At least 2, so that a record with no organ or one still gets an axis of some width, -0.5 to
  // 1.5.
  const double n = std::max<double>(record.prims.size(), 2);
  Axis prims{-0.5, n - 0.5, "", {}, {}};
  // Up to 12 organs get a tick each; for longer records the ticks stay empty and the chart chooses
  // them.
  if (n <= 12) {
    prims.ticks.clear();
    for (int i = 0; i < n; ++i) prims.ticks.push_back(i);
  }
  // The 20 points are the 4 above the first panel and the 12 - 6 + 10 added to the three heights.
  // A drawing 320 points high gives panel = 100 and panels from 4 to 116, 116 to 210 and 210 to
  // 320, so a change to one offset must be balanced in the others.
  const double panel = (size.height() - 20) / 3;

  Chart divergence(p, QRectF(0, 4, size.width(), panel + 12), prims,
                   {0, 360, "divergence (°)", {0, 90, 180, 270, 360}, {}},
                   recordName(record) + ": divergences and where organs stand");
  divergence.horizontal(137.5, QPen(palette::kGrey, 1, Qt::DashLine));
  std::vector<double> xs, ys;
  for (std::size_t i = 1; i < record.prims.size(); ++i) {
    xs.push_back(i);
    // Position 0 is the youngest organ, so this is the younger angle less the older, drawn at the
    // older one's position; position 0 has no value. Angles of 10° and 232.5° differ by -222.5°,
    // which is 137.5° on the axis.
    ys.push_back(wrapDegrees(degrees(record.prims[i - 1].angle - record.prims[i].angle)));
  }
  divergence.line(xs, ys, QPen(palette::kBlue, 1));
  for (std::size_t i = 0; i < xs.size(); ++i) divergence.marker(xs[i], ys[i], 'o', palette::kBlue, 4);
  divergence.drawFrame();
  divergence.legend({{"from each organ to the next younger", 'o', palette::kBlue},
                     {"137.5° (golden angle)", '-', palette::kGrey, Qt::DashLine}});

  Chart deviation(p, QRectF(0, 4 + panel + 12, size.width(), panel - 6), prims,
                  {-180, 180, "deviation (°)", {-180, -90, 0, 90, 180}, {}}, "");
  deviation.band(-20, 20, QColor(0, 158, 115, 40));
  deviation.horizontal(0, QPen(palette::kGrey, 0.6));
  // Placed by the organ's own position, not by the index in `measures`, so organs without measures
  // leave gaps and the panels stay aligned.
  for (const OrganMeasures& m : measures) deviation.marker(m.prim, m.deviationDeg, 'd', palette::kVermillion, 5);
  deviation.drawFrame();
  deviation.legend({{"organ angle − angle of least inhibition", 'd', palette::kVermillion},
                    {"within ±20°", 's', QColor(0, 158, 115, 90)}});

  // Set only now, so that the two upper panels, which took their own copies of the axis, have no
  // label.
  prims.label = "primordium (0 = the youngest, at the apex)";
  Chart share(p, QRectF(0, 4 + 2 * panel + 6, size.width(), panel + 10), prims,
              {0, 1, "share below", {0, 0.25, 0.5, 0.75, 1}, {}}, "");
  share.horizontal(0.5, QPen(palette::kGrey, 1, Qt::DashLine));
  for (const OrganMeasures& m : measures) share.marker(m.prim, m.shareBelow, 'o', palette::kGreen, 4.5);
  share.drawFrame();
  share.legend({{"ring points less inhibited than the organ", 'o', palette::kGreen},
                {"0.5: random placement", '-', palette::kGrey, Qt::DashLine}});
  return {divergence.plot(), deviation.plot(), share.plot()};
}

RingFigure drawRingFigure(PlotFile& file, const StudyRecord& record, const RingProfile& ring) {
  QPainter& p = file.painter();
  const OrganMeasures& m = ring.measures;
  std::vector<double> values = ring.sums;
  // The organ need not stand on a ring point and its inhibition may exceed all the sampled sums,
  // so it counts towards the height of the axis.
  values.push_back(m.actualInhib);
  const double top = std::max(finiteMax(values, 1), 0.0) * 1.12;
  // A largest value of 2.5 gives an axis up to 2.8; when all are 0 the axis ends at 1, since a
  // range of no height could not be mapped.
  const double high = top > 0 ? top : 1;
  // Room below 0 for the triangles under minima that lie at 0.
  Chart chart(p, QRectF(0, 4, file.size().width(), file.size().height() - 4),
              {0, 360, "ring angle (°)", {0, 45, 90, 135, 180, 225, 270, 315, 360}, {}},
              {-0.08 * high, high, "inhibition (sum over acting primordia)", niceTicks(0, high, 5), {}},
              recordName(record) + ", primordium " + QString::number(m.prim) +
                  ": inhibition around the ring");
  std::vector<double> xs, ys;
  for (std::size_t k = 0; k < ring.sums.size(); ++k) {
    xs.push_back(degrees(ring.angles[k]));
    ys.push_back(ring.sums[k]);
  }
  chart.line(xs, ys, QPen(palette::kBlue, 1.3));
  RingFigure figure;
  figure.plot = chart.plot();

  // The acting primordia's directions: a short green stroke down from the top.
  const QPen actingPen(palette::kGreen, 1.6);
  // The acting organs are the next older ones, cut off at the record's end: with prim 3, acting 10
  // and 8 organs, the strokes are for positions 4 to 7. The legend counts the strokes drawn, not
  // m.acting.
  for (int i = 1; i <= m.acting && m.prim + i < static_cast<int>(record.prims.size()); ++i) {
    const double at = wrapDegrees(degrees(record.prims[m.prim + i].angle));
    chart.line({at, at}, {high * 0.9, high}, actingPen);
    figure.acting.push_back(chart.map(at, high * 0.95));
  }
  // This line goes straight to the painter, so its state is saved and the dashed pen does not
  // carry over to later drawing.
  p.save();
  p.setPen(QPen(palette::kVermillion, 0.8, Qt::DashLine));
  p.drawLine(chart.map(m.organAngleDeg, 0), chart.map(m.organAngleDeg, high * 0.9));
  p.restore();
  chart.marker(m.bestAngleDeg, m.minInhib, 'o', palette::kOrange, 8);
  // After the disk and smaller than it, so that both can be seen where the organ stands at the
  // least inhibition.
  chart.marker(m.organAngleDeg, m.actualInhib, 'd', palette::kVermillion, 7);
  figure.least = chart.map(m.bestAngleDeg, m.minInhib);
  figure.actual = chart.map(m.organAngleDeg, m.actualInhib);
  // The local minima, drawn last and below the curve: the least always lies on one, and
  // the organ may, so a mark on the curve would hide under theirs.
  const int points = static_cast<int>(ring.sums.size());
  for (int k = 0; k < points; ++k) {
    if (!isRingMinimum(ring.sums.data(), points, k)) continue;
    // The 9 points are added after mapping, downwards on the page, so the gap below the curve is
    // the same whatever the inhibition's scale.
    const QPointF under = chart.map(xs[k], ys[k]) + QPointF(0, 9);
    chart.marker(under, '^', palette::kBlue, 6);
    figure.minima.push_back(under);
  }
  chart.drawFrame();
  const QString share = std::isnan(m.shareBelow) ? "–" : QString::number(m.shareBelow, 'f', 3);
  // Angles are rounded to a tenth before they are written: 137.46 becomes 1375 / 10, shown as
  // 137.5°.
  chart.legend({{"inhibition at each of " + QString::number(points) + " ring points", '-', palette::kBlue},
                {std::isnan(m.bestAngleDeg)
                     ? QString("least: none (no ring point)")
                     : "least, at " + degreeText(std::round(m.bestAngleDeg * 10) / 10),
                 'o', palette::kOrange},
                {"the organ, at " + degreeText(std::round(m.organAngleDeg * 10) / 10) +
                     " (share below " + share + ")", 'd', palette::kVermillion},
                {"local minima (" + QString::number(m.localMinima) + "), marked below", '^', palette::kBlue},
                {"directions of the " + QString::number(figure.acting.size()) + " acting primordia",
                 '-', palette::kGreen}});
  return figure;
}

SummaryFigure drawSummaryFigure(PlotFile& file, const std::vector<RecordSummary>& summaries,
                                int shuffles) {
  QPainter& p = file.painter();
  const int n = static_cast<int>(summaries.size());
  std::vector<double> ticks;
  for (int i = 0; i < n; ++i) ticks.push_back(i);
  // The ticks are the whole numbers 0 to n - 1, so a tick's value is the index of its summary;
  // other ticks could index outside the vector. The lambda holds `summaries` by reference, which
  // outlives the chart here.
  Axis records{-0.7, n - 0.3, "record", ticks, [&](double v) {
                 const RecordSummary& s = summaries[static_cast<int>(v)];
                 return QString::fromStdString(s.plant.empty() ? s.record : s.plant);
               }};
  records.verticalTicks = true;
  // Starting from 0.5 keeps the random-placement line on the plot: the top is at least 0.5 * 1.15
  // = 0.575. It is capped at 1, the largest a share can be, so a highest value of 0.9 gives 1 and
  // not 1.035.
  std::vector<double> values{0.5};
  for (const RecordSummary& s : summaries)
    for (const double v : {s.medianShareBelow, s.nullHigh}) values.push_back(v);
  const double top = std::min(1.0, finiteMax(values, 1) * 1.15);
  Chart chart(p, QRectF(0, 4, file.size().width(), file.size().height() - 4), records,
              {0, top, "median share below", {}, {}},
              shuffles > 0 ? "Where organs stand, per record, against " + QString::number(shuffles) +
                                 " shuffles of their divergences"
                           : QString("Where organs stand, per record"));
  chart.horizontal(0.5, QPen(palette::kGrey, 1, Qt::DashLine));
  SummaryFigure figure;
  figure.plot = chart.plot();
  for (int i = 0; i < n; ++i) {
    const RecordSummary& s = summaries[i];
    // Rows without a finite null range get no box and add nothing to nullRanges, so its indices
    // need not match those of medians, which has one point per summary.
    if (std::isfinite(s.nullLow) && std::isfinite(s.nullHigh)) {
      chart.rectangle(i - 0.18, s.nullHigh, i + 0.18, s.nullLow, QColor(190, 190, 190));
      // The high value comes first because y grows downwards on the page: it maps to the top left
      // corner that QRectF expects.
      figure.nullRanges.push_back(QRectF(chart.map(i - 0.18, s.nullHigh), chart.map(i + 0.18, s.nullLow)));
    }
    // The last summary is taken as the pooled row by its position alone, so callers must keep it
    // last; a lone summary is drawn as pooled.
    const bool pooled = i == n - 1;
    // The shuffle null's pooled statistic is the mean of the plants' medians: the
    // pooled point is that one where its range is drawn.
    const double value =
        pooled && std::isfinite(s.shuffleStatistic) ? s.shuffleStatistic : s.medianShareBelow;
    chart.marker(i, value, pooled ? 's' : 'o', pooled ? palette::kOrange : palette::kBlue, 6);
    figure.medians.push_back(chart.map(i, value));
  }
  chart.drawFrame();
  std::vector<Chart::Entry> legend{{"median share below, per record", 'o', palette::kBlue},
                                   {shuffles > 0 ? "all plants: mean of their medians"
                                                 : "all records pooled",
                                    's', palette::kOrange},
                                   {"0.5: random placement", '-', palette::kGrey, Qt::DashLine}};
  if (shuffles > 0) legend.push_back({"shuffles: 2.5 to 97.5 %", 's', QColor(190, 190, 190)});
  // The top left corner is tried first here, unlike in the other figures.
  chart.legend(legend, true);
  return figure;
}

}  // namespace study
