/*
 * Draws the same organs' divergences twice, by measured and by reconstructed position.
 * drawOrderFigure carries the moved flags over from measured to reconstructed positions, then
 * calls drawPanel once per order with the flags and labels in that panel's own positions. Each
 * panel hands back its boxes in page points.
 */
#include "study/plot/order_figure.h"

#include <algorithm>

#include "study/plot/chart.h"
#include "study/measure/organ_measures.h"

namespace study {

namespace {

// The palette's orange, translucent.
const QColor kMovedBand(230, 159, 0, 110);
// The strip's marks start 8 degrees below zero, which keeps them apart from markers of divergences
// near 0.
constexpr double kStripLow = -60, kStripHigh = -8;  // degrees on the divergence axis

struct Panel {
  QRectF plot, legend;
  std::vector<QRectF> moved;
};

// One order's divergences (from each organ to the next younger one, at the older
// organ's position), the moved organs' positions marked in a strip under the
// divergences, the divergences that touch them drawn as diamonds; `label[k]`, when not
// empty, written in position k's mark.
Panel drawPanel(QPainter& p, const QRectF& area, const QString& title, const QString& xLabel,
                const StudyRecord& record, const std::vector<bool>& movedAt,
                const std::vector<QString>& label) {
  // At least 2, so that a record with no organ or one still gets an axis of some width.
  const double n = std::max<double>(record.prims.size(), 2);
  // Half a position of margin on each side holds the marks of the first and last organ, which
  // reach 0.42 from their centre.
  Axis prims{-0.5, n - 0.5, xLabel, {}, {}};
  // Up to 12 positions each get a tick; beyond that the list stays empty and the chart chooses.
  if (n <= 12)
    for (int i = 0; i < n; ++i) prims.ticks.push_back(i);
  // The marks of the moved organs lie in a strip below 0°, where no divergence is.
  Chart chart(p, area, prims, {kStripLow, 360, "divergence (°)", {0, 90, 180, 270, 360}, {}},
              title);
  Panel panel;
  for (std::size_t i = 0; i < movedAt.size(); ++i) {
    if (!movedAt[i]) continue;
    chart.rectangle(i - 0.42, kStripHigh, i + 0.42, kStripLow + 4, kMovedBand);
    panel.moved.push_back(QRectF(chart.map(i - 0.42, kStripHigh), chart.map(i + 0.42, kStripLow + 4)));
  }
  chart.horizontal(137.5, QPen(palette::kGrey, 1, Qt::DashLine));
  std::vector<double> xs, ys;
  for (std::size_t i = 1; i < record.prims.size(); ++i) {
    xs.push_back(static_cast<double>(i));
    ys.push_back(wrapDegrees(degrees(record.prims[i - 1].angle - record.prims[i].angle)));
  }
  chart.line(xs, ys, QPen(palette::kBlue, 1));
  for (std::size_t k = 0; k < xs.size(); ++k) {
    // Entry k is the divergence between positions k and k + 1, drawn at k + 1. movedAt therefore
    // needs a flag for every organ of the record.
    const bool touches = movedAt[k] || movedAt[k + 1];
    chart.marker(xs[k], ys[k], touches ? 'd' : 'o', touches ? palette::kVermillion : palette::kBlue,
                 touches ? 5.5 : 4);
  }
  p.save();
  p.setFont(plotFont(kTextPoints - 1));
  p.setPen(palette::kInk);
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i].isEmpty()) continue;
    const QPointF high = chart.map(static_cast<double>(i), kStripHigh);
    const QPointF low = chart.map(static_cast<double>(i), kStripLow + 4);
    // The text box is 60 points wide, centred on the mark, so a number may be wider than a narrow
    // mark without being clipped to it.
    p.drawText(QRectF(high.x() - 30, high.y(), 60, low.y() - high.y()), Qt::AlignCenter, label[i]);
  }
  p.restore();
  chart.drawFrame();
  panel.plot = chart.plot();
  panel.legend = chart.legend({{"divergence between organs in place", 'o', palette::kBlue},
                               {"divergence touching a moved organ", 'd', palette::kVermillion},
                               {label.empty() ? QString("moved or co-initiated organ")
                                              : QString("moved or co-initiated organ, at its "
                                                        "measured position"),
                                's', kMovedBand},
                               {"137.5° (golden angle)", '-', palette::kGrey, Qt::DashLine}});
  return panel;
}

}  // namespace

// The reconstructed record must not have more organs than the measured one, since both flag lists
// get the measured length.
OrderFigure drawOrderFigure(PlotFile& file, const QString& name, const StudyRecord& measured,
                            const StudyRecord& reconstructed, const std::vector<int>& initiation,
                            const std::vector<bool>& moved) {
  QPainter& p = file.painter();
  const QSizeF size = file.size();
  const std::size_t n = measured.prims.size();
  std::vector<bool> movedMeasured(moved);
  // Positions that `moved` does not reach count as not moved.
  movedMeasured.resize(n, false);
  std::vector<bool> movedReconstructed(n, false);
  std::vector<QString> was(n);
  for (std::size_t k = 0; k < n && k < initiation.size(); ++k) {
    const int from = initiation[k];
    // The negative check comes before the cast, which would turn -1 into a huge index. With
    // initiation {0, 2, 1} and organs 1 and 2 moved, position 1 is marked and labelled "2",
    // position 2 is labelled "1".
    if (from < 0 || static_cast<std::size_t>(from) >= n || !movedMeasured[from]) continue;
    movedReconstructed[k] = true;
    was[k] = QString::number(from);
  }
  // A height of 396 gives two panels of 194, from 4 to 198 and from 198 to 392, with 4 points left
  // at the bottom.
  const double half = (size.height() - 8) / 2;
  const Panel top = drawPanel(p, QRectF(0, 4, size.width(), half), name + ": measured order",
                              "position as measured (0 = the youngest, at the apex)", measured,
                              movedMeasured, {});
  const Panel bottom =
      drawPanel(p, QRectF(0, 4 + half, size.width(), half), name + ": reconstructed order",
                "position in initiation order (0 = the youngest)", reconstructed,
                movedReconstructed, was);
  // Filled by position, so the order must follow the members of OrderFigure.
  return {top.plot, bottom.plot, top.moved, bottom.moved, top.legend, bottom.legend};
}

}  // namespace study
