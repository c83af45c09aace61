#pragma once
// One panel of a figure: a title, a frame with ticks and labelled axes, and the mapping
// from data to the page, in points (see plot_file.h).

#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace study {

struct Axis {
  double low = 0;
  double high = 1;
  QString label;              // with the unit, e.g. "ring angle (°)"
  std::vector<double> ticks;  // empty: chosen from the range
  std::function<QString(double)> tickText;  // empty: the number, as short as it reads
  bool verticalTicks = false;  // tick labels written upwards (long names)
};

// Tick values from low to high, about `count` of them, at 1, 2 or 5 times a power of 10.
std::vector<double> niceTicks(double low, double high, int count);

// The colours of the figures: distinguishable with every common colour vision.
namespace palette {
inline const QColor kBlue{0, 114, 178};
inline const QColor kOrange{230, 159, 0};
inline const QColor kVermillion{213, 94, 0};
inline const QColor kGreen{0, 158, 115};
inline const QColor kGrey{120, 120, 120};
inline const QColor kInk{30, 30, 30};
}  // namespace palette

// Font sizes in points: legible when the figure is printed at its size.
constexpr int kTextPoints = 9;
constexpr int kTitlePoints = 11;

QFont plotFont(int points, bool bold = false);

class Chart {
 public:
  // `area`: the whole panel, title and axis labels included.
  Chart(QPainter& painter, const QRectF& area, Axis x, Axis y, const QString& title);

  QPointF map(double x, double y) const;
  const QRectF& plot() const { return plot_; }
  QPainter& painter() { return painter_; }

  // Axes with ticks and labels, and the title; call after the data, so the frame lies on top.
  void drawFrame();
  // Data: a line through the points, a marker centred on a point ('o' disk, 'd'
  // diamond, 'v' triangle pointing down, '^' pointing up, 's' square), the same centred
  // on a place of the page (points), a filled rectangle from (x0, y0) to (x1, y1).
  void line(const std::vector<double>& xs, const std::vector<double>& ys, const QPen& pen);
  void marker(double x, double y, char shape, const QColor& fill, double size = 5);
  void marker(QPointF at, char shape, const QColor& fill, double size = 5);
  void rectangle(double x0, double y0, double x1, double y1, const QColor& fill);
  // Guides: a horizontal or vertical line across the plot, a band of y values behind
  // the data.
  void horizontal(double y, const QPen& pen);
  void vertical(double x, const QPen& pen);
  void band(double yLow, double yHigh, const QColor& fill);

  // The legend, one entry per line, where it covers no data: the first corner of the
  // plot (top right, top left, bottom right, bottom left; the top left first when
  // `left`) that is free of data, else the free place nearest the top, else the place
  // that covers the least; guides are avoided where a place free of both exists.
  // Markers it would still cover are drawn again over it, so none is ever hidden.
  // Returns the legend's box, in points.
  struct Entry {
    QString text;
    char shape;  // as marker(), or '-' for a line
    QColor colour;
    Qt::PenStyle style = Qt::SolidLine;
  };
  QRectF legend(const std::vector<Entry>& entries, bool left = false);

 private:
  struct Mark {
    QPointF at;
    char shape;
    QColor fill;
    double size;
  };
  QPainter& painter_;
  QRectF area_, plot_;
  Axis x_, y_;
  QString title_;
  std::vector<QRectF> data_;    // what the data cover, in points
  std::vector<QRectF> guides_;  // what the guide lines cover
  std::vector<Mark> marks_;     // every marker, to draw again over a legend

  QRectF placeLegend(QSizeF size, bool left) const;
};

}  // namespace study
