/*
 * Draws a chart through a QPainter: the constructor settles the axes and the plot rectangle, map
 * turns values into painter positions, and the drawing methods paint at once. Lines, rectangles
 * and markers also record what they cover in data_, and the straight guide lines in guides_. The
 * legend passes both to freePlace to find its box, so it has to be drawn after whatever it should
 * avoid. A band is not recorded and has no influence on that place.
 */
#include "study/plot/chart.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "study/plot/free_place.h"


namespace study {

// The step is 1, 2, 5 or 10 times a power of ten, the first that is at least the raw spacing. For
// 0 to 7 with count 5 the spacing is 1.4, the step 2, and the ticks are 0 2 4 6. An empty,
// reversed or infinite range gives no ticks.
std::vector<double> niceTicks(double low, double high, int count) {
  std::vector<double> ticks;
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) return ticks;
  const double raw = (high - low) / std::max(count, 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  // The slack of a billionth of a step keeps a tick at either end that rounding has pushed just
  // outside. A remainder that small around zero is stored as 0, so it is not labelled as a tiny
  // number.
  for (double t = std::ceil(low / step - 1e-9) * step; t <= high + step * 1e-9; t += step)
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  return ticks;
}

QFont plotFont(int points, bool bold) {
  QFont font("DejaVu Sans");
  // A pixel size: the painter's scale makes a "pixel" a point on every kind of file.
  font.setPixelSize(points);
  font.setBold(bold);
  return font;
}

namespace {

QString shortNumber(double v) { return QString::number(v, 'g', 6); }

}  // namespace

Chart::Chart(QPainter& painter, const QRectF& area, Axis x, Axis y, const QString& title)
    : painter_(painter), area_(area), x_(std::move(x)), y_(std::move(y)), title_(title) {
  for (Axis* a : {&x_, &y_}) {
    // map divides by high - low, so an empty or reversed range is made one unit wide. This must
    // come before the ticks are derived from the range.
    if (!(a->high > a->low)) a->high = a->low + 1;
    if (a->ticks.empty()) a->ticks = niceTicks(a->low, a->high, 5);
    if (!a->tickText) a->tickText = shortNumber;
  }
  // Room on the left for the tick labels and the rotated axis label, below for the
  // tick labels and the axis label, above for the title.
  const double text = kTextPoints * 1.25;
  double tickWidth = 0;
  painter_.setFont(plotFont(kTextPoints));
  const QFontMetricsF metrics(painter_.font(), painter_.device());
  // The widest y label sets the left margin, so the ticks and their text function must be settled
  // by now.
  for (const double t : y_.ticks) tickWidth = std::max(tickWidth, metrics.horizontalAdvance(y_.tickText(t)));
  const double left = text + 4 + tickWidth + 4;
  const double top = title_.isEmpty() ? 6 : kTitlePoints * 1.6 + 2;
  // A vertical label takes up its length in height, so the longest one sets the bottom margin.
  // Otherwise one line of text is enough.
  double tickHeight = text;
  if (x_.verticalTicks)
    for (const double t : x_.ticks)
      tickHeight = std::max(tickHeight, metrics.horizontalAdvance(x_.tickText(t)) + 2);
  const double bottom = tickHeight + text + 6;
  plot_ = QRectF(area_.left() + left, area_.top() + top, area_.width() - left - 8,
                 area_.height() - top - bottom);
}

// Painter y grows downwards, so the height is taken off the bottom edge: on an axis from 0 to 10
// and a plot 200 high, 2.5 lies 50 above the bottom. Nothing is clamped; a value outside the axis
// maps outside the plot.
QPointF Chart::map(double x, double y) const {
  return {plot_.left() + (x - x_.low) / (x_.high - x_.low) * plot_.width(),
          plot_.bottom() - (y - y_.low) / (y_.high - y_.low) * plot_.height()};
}

void Chart::drawFrame() {
  QPainter& p = painter_;
  p.save();
  p.setFont(plotFont(kTextPoints));
  const QFontMetricsF metrics(p.font(), p.device());
  p.setPen(QPen(palette::kInk, 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot_);
  for (const double t : x_.ticks) {
    // Ticks supplied by the caller may lie outside the axis and are passed over.
    if (t < x_.low || t > x_.high) continue;
    const QPointF at = map(t, y_.low);
    p.drawLine(at, at + QPointF(0, 3));
    const QString s = x_.tickText(t);
    if (x_.verticalTicks) {
      p.save();
      // With the origin at the tick and a quarter turn anticlockwise, the text runs upwards. The
      // rectangle ends at the origin and is right-aligned, so each label ends at the axis whatever
      // its length.
      p.translate(at.x(), at.y() + 4);
      p.rotate(-90);
      p.drawText(QRectF(-300, -metrics.height() / 2, 300, metrics.height()),
                 Qt::AlignRight | Qt::AlignVCenter, s);
      p.restore();
    } else {
      p.drawText(QRectF(at.x() - 40, at.y() + 4, 80, metrics.height()),
                 Qt::AlignHCenter | Qt::AlignTop, s);
    }
  }
  // The depth of the tick labels, measured as in the constructor, so that the axis label starts
  // beneath the longest one.
  double below = metrics.height();
  if (x_.verticalTicks)
    for (const double t : x_.ticks) below = std::max(below, metrics.horizontalAdvance(x_.tickText(t)) + 2);
  for (const double t : y_.ticks) {
    if (t < y_.low || t > y_.high) continue;
    const QPointF at = map(x_.low, t);
    p.drawLine(at, at - QPointF(3, 0));
    p.drawText(QRectF(at.x() - 104, at.y() - metrics.height() / 2, 100, metrics.height()),
               Qt::AlignRight | Qt::AlignVCenter, y_.tickText(t));
  }
  // Axis labels: below the x axis, and rotated beside the y axis.
  p.drawText(QRectF(plot_.left(), plot_.bottom() + 4 + below, plot_.width(),
                    metrics.height() + 2),
             Qt::AlignHCenter | Qt::AlignTop, x_.label);
  p.save();
  // After the rotation the rectangle's width runs along the plot's height. It reaches 40 beyond
  // each end, for a label longer than the plot.
  p.translate(area_.left() + 2, plot_.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-plot_.height() / 2 - 40, 0, plot_.height() + 80, metrics.height() + 2),
             Qt::AlignHCenter | Qt::AlignTop, y_.label);
  p.restore();
  if (!title_.isEmpty()) {
    // A long title (a long plant name) is set smaller, then shortened, to fit.
    int points = kTitlePoints;
    p.setFont(plotFont(points, true));
    while (points > kTextPoints &&
           QFontMetricsF(p.font(), p.device()).horizontalAdvance(title_) > area_.width() - 8)
      p.setFont(plotFont(--points, true));
    // Shortening in the middle keeps both the start and the end of the title readable.
    const QString title = QFontMetricsF(p.font(), p.device())
                              .elidedText(title_, Qt::ElideMiddle, area_.width() - 8);
    p.drawText(QRectF(area_.left(), area_.top(), area_.width(), kTitlePoints * 1.6),
               Qt::AlignHCenter | Qt::AlignVCenter, title);
  }
  p.restore();
}

// Points are joined up to the end of the shorter list. A y that is not finite breaks the line: 1,
// NaN, 3, 4 draws only the piece from 3 to 4.
void Chart::line(const std::vector<double>& xs, const std::vector<double>& ys, const QPen& pen) {
  QPainterPath path;
  bool open = false;
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    if (!std::isfinite(ys[i])) {
      open = false;
      continue;
    }
    const QPointF at = map(xs[i], ys[i]);
    if (open)
      path.lineTo(at);
    else
      path.moveTo(at);
    open = true;
  }
  painter_.save();
  // Clipping cuts a segment at the plot's edge, so a line that leaves the axis range is still
  // drawn up to the edge.
  painter_.setClipRect(plot_);
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPath(path);
  painter_.restore();
  // The line's course, sampled every 2 points, as what it covers.
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPointF b = path.elementAt(i);
    // An element that starts a piece has no segment before it, so a and b coincide and the gap is
    // not recorded as covered. A segment 10 long is cut into 5 steps and leaves six small boxes.
    const QPointF a = i > 0 && !path.elementAt(i).isMoveTo() ? QPointF(path.elementAt(i - 1)) : b;
    const int steps = std::max(1, static_cast<int>(QLineF(a, b).length() / 2));
    for (int k = 0; k <= steps; ++k) {
      const QPointF at = a + (b - a) * (static_cast<double>(k) / steps);
      if (plot_.contains(at)) data_.push_back(QRectF(at - QPointF(1, 1), QSizeF(2, 2)));
    }
  }
}

void Chart::horizontal(double y, const QPen& pen) {
  painter_.save();
  painter_.setPen(pen);
  painter_.drawLine(map(x_.low, y), map(x_.high, y));
  painter_.restore();
  const QPointF left = map(x_.low, y);
  // The guide's box is 3 high and centred on the line, which gives a thin line some area to avoid.
  guides_.push_back(QRectF(left - QPointF(0, 1.5), QSizeF(plot_.width(), 3)));
}

void Chart::vertical(double x, const QPen& pen) {
  painter_.save();
  painter_.setPen(pen);
  painter_.drawLine(map(x, y_.low), map(x, y_.high));
  painter_.restore();
  const QPointF top = map(x, y_.high);
  guides_.push_back(QRectF(top - QPointF(1.5, 0), QSizeF(3, plot_.height())));
}

void Chart::rectangle(double x0, double y0, double x1, double y1, const QColor& fill) {
  // The corners may come in any order, and the flipped y axis alone would give a negative height,
  // so the rectangle is normalised before it is recorded.
  const QRectF r = QRectF(map(x0, y0), map(x1, y1)).normalized();
  painter_.fillRect(r, fill);
  data_.push_back(r);
}

void Chart::band(double yLow, double yHigh, const QColor& fill) {
  painter_.fillRect(QRectF(map(x_.low, yHigh), map(x_.high, yLow)), fill);
}

namespace {

void drawShape(QPainter& p, QPointF c, char shape, double size) {
  const double h = size / 2;
  switch (shape) {
    case 'd':
      p.drawPolygon(QPolygonF({c + QPointF(0, -h * 1.3), c + QPointF(h * 1.3, 0),
                               c + QPointF(0, h * 1.3), c + QPointF(-h * 1.3, 0)}));
      break;
    case 'v':
      p.drawPolygon(QPolygonF({c + QPointF(-h, -h), c + QPointF(h, -h), c + QPointF(0, h)}));
      break;
    case '^':
      p.drawPolygon(QPolygonF({c + QPointF(-h, h), c + QPointF(h, h), c + QPointF(0, -h)}));
      break;
    case 's':
      p.drawRect(QRectF(c - QPointF(h, h), c + QPointF(h, h)));
      break;
    default:
      p.drawEllipse(c, h, h);
  }
}

}  // namespace

void Chart::marker(double x, double y, char shape, const QColor& fill, double size) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  marker(map(x, y), shape, fill, size);
}

// Works in painter positions, not data values. The mark is kept twice: its box in data_ steers the
// legend, and its shape in marks_ lets the legend paint it again.
void Chart::marker(QPointF at, char shape, const QColor& fill, double size) {
  painter_.save();
  painter_.setPen(QPen(palette::kInk, 0.5));
  painter_.setBrush(fill);
  drawShape(painter_, at, shape, size);
  painter_.restore();
  const double h = size * 0.65 + 1;  // a diamond's half width, and its outline
  data_.push_back(QRectF(at - QPointF(h, h), QSizeF(2 * h, 2 * h)));
  marks_.push_back({at, shape, fill, size});
}

QRectF Chart::placeLegend(QSizeF size, bool left) const {
  const double inset = 6;
  return freePlace(plot_.adjusted(inset, inset, -inset, -inset), size, data_, guides_, left);
}

QRectF Chart::legend(const std::vector<Entry>& entries, bool left) {
  QPainter& p = painter_;
  p.save();
  p.setFont(plotFont(kTextPoints));
  const QFontMetricsF metrics(p.font(), p.device());
  double width = 0;
  for (const Entry& e : entries) width = std::max(width, metrics.horizontalAdvance(e.text));
  const double line = metrics.height() * 1.15;
  // The box is 24 wider than the longest text: 20 on the left for the sample and 4 to spare.
  const QRectF box = placeLegend(QSizeF(width + 24, line * entries.size() + 4), left);
  p.setPen(QPen(QColor(200, 200, 200), 0.5));
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawRect(box);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const QPointF sample(box.left() + 10, box.top() + 2 + line * (i + 0.5));
    if (e.shape == '-') {
      p.setPen(QPen(e.colour, 1.2, e.style));
      p.drawLine(sample - QPointF(7, 0), sample + QPointF(7, 0));
    } else {
      p.setPen(QPen(palette::kInk, 0.5));
      p.setBrush(e.colour);
      drawShape(p, sample, e.shape, 5);
    }
    p.setPen(palette::kInk);
    p.drawText(QRectF(box.left() + 20, sample.y() - line / 2, width + 4, line),
               Qt::AlignLeft | Qt::AlignVCenter, e.text);
  }
  // The legend's nearly opaque fill would hide marks under it, so those whose boxes touch it are
  // painted again on top.
  for (const Mark& m : marks_) {
    const double h = m.size * 0.65 + 1;
    if (!box.intersects(QRectF(m.at - QPointF(h, h), QSizeF(2 * h, 2 * h)))) continue;
    p.setPen(QPen(palette::kInk, 0.5));
    p.setBrush(m.fill);
    drawShape(p, m.at, m.shape, m.size);
  }
  p.restore();
  return box;
}

}  // namespace study
