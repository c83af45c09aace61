#include "sweep/sweep_heatmap.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "study/plot/chart.h"
#include "study/plot/figure_caption.h"
#include "study/messages.h"
#include "study/number_text.h"
#include "study/plot/plot_file.h"
#include "study/task_pool.h"

namespace sweep {

namespace {

// The drawing's own units: a PNG's pixels, half a point of a PDF's page.
constexpr int kWidth = 1000, kHeight = 760;
// Leaves a plot of 680 x 560 units. The top margin holds up to three lines of text, the right one
// the colour bar, its tick labels and the objective's name.
constexpr int kLeft = 150, kRight = 170, kTop = 90, kBottom = 110;

std::string axisLabel(const std::string& key) {
  if (key == "alpha") return "alpha: decay per unit of distance (per ring radius)";
  if (key == "beta") return "beta: decay per unit of age difference";
  if (key == "Distance") return "Distance: radial spacing (ring radii per unit of age)";
  if (key == "RingPoints") return "RingPoints: points sampled on the ring";
  if (key == "MinPrims") return "MinPrims: primordia that must follow";
  if (key == "MaxPrims") return "MaxPrims: acting primordia at most";
  return key;
}

}  // namespace

// Viridis-like: dark blue (least, best) to yellow (greatest).
QColor heatmapColour(double t) {
  static const double stops[][3] = {{68, 1, 84},    {59, 82, 139},  {33, 145, 140},
                                    {94, 201, 98},  {253, 231, 37}};
  // Five stops make four segments: t = 0.6 becomes 2.4, so segment 2 with fraction 0.4, and red is
  // 33 + 0.4 * 61 = 57.4.
  t = std::clamp(t, 0.0, 1.0) * 4;
  // At t = 1 the index would be 4 and stops[i + 1] past the table; held at 3, the fraction is 1
  // and gives the last stop.
  const int i = std::min(3, static_cast<int>(t));
  const double f = t - i;
  return QColor::fromRgbF((stops[i][0] + f * (stops[i + 1][0] - stops[i][0])) / 255,
                          (stops[i][1] + f * (stops[i + 1][1] - stops[i][1])) / 255,
                          (stops[i][2] + f * (stops[i + 1][2] - stops[i][2])) / 255);
}

namespace {

// Relative luminance, as contrast ratios are defined on it.
double luminance(const QColor& c) {
  auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

// The two contrasts meet at a luminance of about 0.179 (the square root of 0.0525, less 0.05):
// lighter cells get black text, darker ones white.
QColor heatmapInk(const QColor& cell) {
  const double l = luminance(cell);
  // Contrast with black (l + 0.05) / 0.05 against white's 1.05 / (l + 0.05).
  return (l + 0.05) * (l + 0.05) > 0.05 * 1.05 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor leftOutColour() { return QColor(210, 210, 210); }
QColor leftOutHatchColour() { return QColor(120, 120, 120); }
const char* const kLeftOutLegend =
    "left out as uninformative (more than half of the set's analyses uninformative): "
    "no value, never the best";

// Compares the later steps with the first, within a tolerance relative to it, so the rounding in
// 0.1 0.2 0.3 doesn't count. 1 1.5 2 3 has steps 0.5, 0.5 and 1 and is unequal.
bool unequallySpaced(const std::vector<double>& values) {
  if (values.size() < 3) return false;
  const double step = values[1] - values[0];
  for (std::size_t i = 2; i < values.size(); ++i)
    if (std::fabs(values[i] - values[i - 1] - step) > 1e-9 * std::max(std::fabs(step), 1e-300))
      return true;
  return false;
}

namespace {

QString shortNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return QString::fromLatin1(text);
}

void paint(QPainter& p, const Heatmap& m) {
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
  QFont font("DejaVu Sans");
  font.setPixelSize(18);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::black);
  const QString title = QString::fromStdString(
      m.objective + " over " + m.xKey + (m.yKey.empty() ? "" : " and " + m.yKey));
  p.drawText(QRectF(0, 14, kWidth, 30), Qt::AlignHCenter, title);
  font.setBold(false);
  font.setPixelSize(14);
  p.setFont(font);
  p.drawText(QRectF(0, 44, kWidth, 24), Qt::AlignHCenter,
             QString::fromStdString((m.heldAt.empty() ? std::string("")
                                                      : "other keys at the best set: " + m.heldAt + "; ") +
                                    "lower is better, best set outlined"));
  std::string unequal;
  if (unequallySpaced(m.xs)) unequal = m.xKey;
  if (!m.yKey.empty() && unequallySpaced(m.ys)) unequal += (unequal.empty() ? "" : " and ") + m.yKey;
  if (!unequal.empty())
    p.drawText(QRectF(0, 64, kWidth, 22), Qt::AlignHCenter,
               QString::fromStdString(unequal + ": unequally spaced values, drawn as categories "
                                                "(equal cells, labelled with their values)"));

  const int nx = static_cast<int>(m.xs.size()), ny = static_cast<int>(m.ys.size());
  const QRectF plot(kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
  const double cw = plot.width() / nx, ch = plot.height() / ny;
  const auto isLeftOut = [&](std::size_t i) { return i < m.leftOut.size() && m.leftOut[i]; };
  // The colour bar's range: the sets that count.
  double lo = INFINITY, hi = -INFINITY;
  bool anyLeftOut = false;
  for (std::size_t i = 0; i < m.values.size(); ++i) {
    anyLeftOut = anyLeftOut || isLeftOut(i);
    if (std::isfinite(m.values[i]) && !isLeftOut(i))
      lo = std::min(lo, m.values[i]), hi = std::max(hi, m.values[i]);
  }
  // Every cell's value or none: in a map too fine for the longest of them at the
  // smallest legible size, the colour bar alone gives the values.
  font.setPixelSize(std::clamp(static_cast<int>(std::min(cw / 4.5, ch / 2.5)), 8, 14));
  bool labels = nx <= 14 && ny <= 14;
  {
    const QFontMetricsF metrics(font, p.device());
    for (std::size_t i = 0; i < m.values.size(); ++i)
      if (std::isfinite(m.values[i]) && !isLeftOut(i) &&
          (metrics.horizontalAdvance(shortNumber(m.values[i])) > cw - 4 ||
           metrics.height() > ch - 2))
        labels = false;
  }
  // Cells edge to edge: antialiased edges would show seams between them.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // The smallest y value at the bottom, as a plot's axis runs.
      const QRectF cell(plot.left() + x * cw, plot.bottom() - (y + 1) * ch, cw, ch);
      const std::size_t i = static_cast<std::size_t>(y) * nx + x;
      const double v = m.values[i];
      if (isLeftOut(i)) {
        p.fillRect(cell, leftOutColour());
        p.fillRect(cell, QBrush(leftOutHatchColour(), Qt::DiagCrossPattern));
        continue;
      }
      if (std::isnan(v)) {
        p.fillRect(cell, QBrush(QColor(200, 200, 200), Qt::BDiagPattern));
        continue;
      }
      const double t = hi > lo ? (v - lo) / (hi - lo) : 0.5;
      const QColor colour = heatmapColour(t);
      p.fillRect(cell, colour);
      if (labels) {
        p.setFont(font);
        p.setPen(heatmapInk(colour));
        p.drawText(cell, Qt::AlignCenter, shortNumber(v));
      }
    }
  p.setRenderHint(QPainter::Antialiasing);
  if (m.bestX >= 0) {
    const QRectF cell(plot.left() + m.bestX * cw, plot.bottom() - (m.bestY + 1) * ch, cw, ch);
    p.setPen(QPen(QColor(230, 30, 30), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(2, 2, -2, -2));
  }
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot);

  // Ticks: every value while they fit, else every k-th.
  font.setPixelSize(13);
  p.setFont(font);
  const int xStep = std::max(1, nx / 16), yStep = std::max(1, ny / 16);
  for (int x = 0; x < nx; x += xStep) {
    const double cx = plot.left() + (x + 0.5) * cw;
    p.drawLine(QPointF(cx, plot.bottom()), QPointF(cx, plot.bottom() + 6));
    p.drawText(QRectF(cx - 40, plot.bottom() + 8, 80, 20), Qt::AlignHCenter | Qt::AlignTop,
               shortNumber(m.xs[x]));
  }
  if (!m.yKey.empty())
    for (int y = 0; y < ny; y += yStep) {
      const double cy = plot.bottom() - (y + 0.5) * ch;
      p.drawLine(QPointF(plot.left() - 6, cy), QPointF(plot.left(), cy));
      p.drawText(QRectF(plot.left() - 88, cy - 10, 80, 20), Qt::AlignRight | Qt::AlignVCenter,
                 shortNumber(m.ys[y]));
    }
  font.setPixelSize(16);
  p.setFont(font);
  p.drawText(QRectF(plot.left(), plot.bottom() + 40, plot.width(), 26), Qt::AlignHCenter,
             QString::fromStdString(axisLabel(m.xKey)));
  if (anyLeftOut) {
    // A swatch of the left-out cells and what they mean.
    font.setPixelSize(13);
    p.setFont(font);
    const QRectF swatch(plot.left(), plot.bottom() + 74, 28, 18);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(swatch, leftOutColour());
    p.fillRect(swatch, QBrush(leftOutHatchColour(), Qt::DiagCrossPattern));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(swatch);
    p.drawText(QRectF(swatch.right() + 8, swatch.top() - 2, kWidth - swatch.right() - 20, 22),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kLeftOutLegend));
  }
  if (!m.yKey.empty()) {
    p.save();
    p.translate(plot.left() - 110, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, -14, plot.height(), 28), Qt::AlignHCenter,
               QString::fromStdString(axisLabel(m.yKey)));
    p.restore();
  }

  // The colour bar.
  const QRectF bar(kWidth - kRight + 40, plot.top(), 26, plot.height());
  for (int i = 0; i < 100; ++i)
    p.fillRect(QRectF(bar.left(), bar.bottom() - (i + 1) * bar.height() / 100, bar.width(),
                      bar.height() / 100 + 0.5),
               heatmapColour(i / 99.0));
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(bar);
  font.setPixelSize(13);
  p.setFont(font);
  if (std::isfinite(lo)) {
    // Ticks at round values inside the range, and the range's ends written above and
    // below the bar.
    for (const double t : study::niceTicks(lo, hi, 5)) {
      if (t < lo || t > hi) continue;
      const double y = bar.bottom() - (t - lo) / (hi - lo) * bar.height();
      p.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 5, y));
      p.drawText(QRectF(bar.right() + 8, y - 10, 90, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 shortNumber(t));
    }
    if (!(hi > lo))
      p.drawText(QRectF(bar.right() + 8, bar.center().y() - 10, 90, 20),
                 Qt::AlignLeft | Qt::AlignVCenter, shortNumber(lo));
    p.drawText(QRectF(bar.left() - 70, bar.bottom() + 4, bar.width() + 140, 18),
               Qt::AlignHCenter | Qt::AlignTop, "least " + shortNumber(lo));
    p.drawText(QRectF(bar.left() - 70, bar.top() - 22, bar.width() + 140, 18),
               Qt::AlignHCenter | Qt::AlignBottom, "greatest " + shortNumber(hi));
  }
  p.save();
  p.translate(bar.right() + 80, bar.center().y());
  p.rotate(90);
  p.drawText(QRectF(-bar.height() / 2, -12, bar.height(), 24), Qt::AlignHCenter,
             QString::fromStdString(m.objective));
  p.restore();
}

}  // namespace

std::vector<Heatmap> sweepHeatmaps(const SweepJob& job, const std::vector<double>& objective,
                                   std::size_t best, const std::vector<bool>& leftOut) {
  const std::vector<SweepAxis>& axes = job.grid.axes();
  const std::size_t n = axes.size();
  // Index of each axis's value in the best set, and each axis's stride in set ids.
  std::vector<std::size_t> bestIndex(n), stride(n);
  std::size_t rest = best - 1, s = 1;
  for (std::size_t i = n; i-- > 0;) {
    stride[i] = s;
    s *= axes[i].values.size();
    bestIndex[i] = rest % axes[i].values.size();
    rest /= axes[i].values.size();
  }
  auto sorted = [&](std::size_t a) {
    std::vector<std::size_t> order(axes[a].values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t i, std::size_t j) { return axes[a].values[i] < axes[a].values[j]; });
    return order;
  };
  auto heldAt = [&](std::size_t a, std::size_t b) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
      if (i != a && i != b)
        text += (text.empty() ? "" : ", ") + axes[i].key + " " +
                study::numberText(axes[i].values[bestIndex[i]]);
    return text;
  };
  // The caption: the data, and each of the model's main keys as the map has it (an
  // axis, held at the best set's value, or DIR's value where it is not swept).
  auto caption = [&](std::size_t a, std::size_t b, bool strip) {
    const study::StudyParameters& p = job.data.parameters;
    const std::pair<const char*, std::string> keys[] = {
        {"alpha", study::numberText(p.analysis.alpha)},
        {"beta", study::numberText(p.analysis.beta)},
        {"Distance", study::numberText(p.analysis.distance)},
        {"MaxPrims", std::to_string(p.maxPrims)}};
    std::string swept, held, fixed;
    for (const auto& [key, dirValue] : keys) {
      std::size_t axis = n;
      for (std::size_t i = 0; i < n; ++i)
        if (axes[i].key == key) axis = i;
      if (axis == a || (!strip && axis == b))
        swept += (swept.empty() ? "" : ", ") + std::string(key);
      else if (axis < n)
        held += (held.empty() ? "" : ", ") + std::string(key) + " " +
                study::numberText(axes[axis].values[bestIndex[axis]]);
      else
        fixed += (fixed.empty() ? "" : ", ") + std::string(key) + " " + dirValue;
    }
    // DIR by its name: the sweep keeps it absolute, and where it lay says nothing.
    const std::string name = std::filesystem::path(job.data.dir).filename().string();
    const std::size_t records = job.data.records.size();
    return study::figureCaption(
               {name + ": " + std::to_string(records) + (records == 1 ? " record" : " records"),
                swept.empty() ? "" : swept + " on the axes",
                held.empty() ? "" : held + " (the best set's)",
                fixed.empty() ? "" : fixed + " (fixed)"})
        .toStdString();
  };
  std::vector<Heatmap> maps;
  auto make = [&](std::size_t a, std::size_t b, bool strip) {
    Heatmap m;
    m.objective = objectiveName(job.options.objective);
    m.xKey = axes[a].key;
    const std::vector<std::size_t> xo = sorted(a);
    const std::vector<std::size_t> yo = strip ? std::vector<std::size_t>{0} : sorted(b);
    if (!strip) m.yKey = axes[b].key;
    m.heldAt = heldAt(a, strip ? a : b);
    m.caption = caption(a, b, strip);
    std::size_t base = 1;
    for (std::size_t i = 0; i < n; ++i)
      if (i != a && (strip || i != b)) base += bestIndex[i] * stride[i];
    for (const std::size_t x : xo) m.xs.push_back(axes[a].values[x]);
    for (const std::size_t y : yo) m.ys.push_back(strip ? 0 : axes[b].values[y]);
    for (std::size_t yi = 0; yi < yo.size(); ++yi)
      for (std::size_t xi = 0; xi < xo.size(); ++xi) {
        const std::size_t id = base + xo[xi] * stride[a] + (strip ? 0 : yo[yi] * stride[b]);
        m.values.push_back(objective[id]);
        m.leftOut.push_back(id < leftOut.size() && leftOut[id]);
        if (id == best) m.bestX = static_cast<int>(xi), m.bestY = static_cast<int>(yi);
      }
    maps.push_back(std::move(m));
  };
  if (n == 1) make(0, 0, true);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b) make(a, b, false);
  return maps;
}

namespace {

void drawHeatmapFile(const Heatmap& map, const std::string& path) {
  // Half a point per unit of the drawing: the PNG is kWidth x kHeight pixels, and the
  // caption's lines below.
  study::PlotFile file(path, QSizeF(kWidth / 2.0, kHeight / 2.0), 144,
                       QString::fromStdString(map.caption));
  // The page is 500 x 380 points, so halving fits the 1000 x 760 units to it; at 144 dots per inch
  // that is one pixel per unit.
  file.painter().scale(0.5, 0.5);
  paint(file.painter(), map);
  file.finish();
}

}  // namespace

// The application object is needed before fonts are used. drawHeatmapFile leaves this to its
// callers because it also runs on pool threads.
void drawHeatmap(const Heatmap& map, const std::string& path) {
  study::ensureGuiApplication();
  drawHeatmapFile(map, path);
}

void drawHeatmap(const Heatmap& map, const std::string& pngPath, const std::string& pdfPath) {
  study::ensureGuiApplication();
  for (const std::string& path : {pngPath, pdfPath}) drawHeatmapFile(map, path);
}

namespace {

// The files of `maps`, in order: each map's PNG, then its PDF.
std::string heatmapPath(const SweepJob& job, const std::vector<Heatmap>& maps, std::size_t file) {
  const Heatmap& m = maps[file / 2];
  return job.out + "/heatmap-" + m.xKey + (m.yKey.empty() ? "" : "-" + m.yKey) +
         (file % 2 ? ".pdf" : ".png");
}

// Draws the file and keeps its fault.
void drawInto(const SweepJob& job, const std::vector<Heatmap>& maps, std::size_t file,
              std::exception_ptr& fault) {
  try {
    drawHeatmapFile(maps[file / 2], heatmapPath(job, maps, file));
  } catch (...) {
    fault = std::current_exception();
  }
}

// The first file in order that failed is the one said.
void rethrowFirst(const std::vector<std::exception_ptr>& faults) {
  for (const std::exception_ptr& fault : faults)
    if (fault) std::rethrow_exception(fault);
}

}  // namespace

void drawHeatmaps(const SweepJob& job, const std::vector<double>& objective, std::size_t best,
                  const std::vector<bool>& leftOut, int jobs) {
  // Qt's application object on this thread; each file is then painted on a thread of
  // the pool (QPainter on an image or a PDF writer needs no other thread's help).
  study::ensureGuiApplication();
  const std::vector<Heatmap> maps = sweepHeatmaps(job, objective, best, leftOut);
  std::vector<std::exception_ptr> faults(2 * maps.size());
  study::runTasks(faults.size(), study::jobCount(jobs), [&](std::size_t file, int) {
    drawInto(job, maps, file, faults[file]);
  });
  rethrowFirst(faults);
}

struct HeatmapThreads::State {
  const SweepJob& job;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable wake;
  bool given = false;  // the maps are there (or there are none: the threads end)
  std::vector<Heatmap> warmUp;  // maps of the grid with made-up values, to load the fonts
  std::vector<Heatmap> maps;
  std::vector<std::exception_ptr> faults;
  std::size_t left = 0;  // threads still drawing
  std::condition_variable drawn;
  explicit State(const SweepJob& j) : job(j) {}
};

namespace {

// Maps of `job`'s grid with a value in every cell, as the real ones will have.
std::vector<Heatmap> warmUpMaps(const SweepJob& job) {
  std::vector<double> objective(job.grid.setCount() + 1);
  for (std::size_t id = 0; id < objective.size(); ++id)
    objective[id] = static_cast<double>(id) / static_cast<double>(objective.size());
  return sweepHeatmaps(job, objective, 1);
}

// What `map` is drawn with, painted into memory only: a PlotFile left without finish()
// writes nothing.
void loadFonts(const Heatmap& map) {
  study::PlotFile image("fonts.png", QSizeF(kWidth / 2.0, kHeight / 2.0), 144,
                        QString::fromStdString(map.caption));
  image.painter().scale(0.5, 0.5);
  paint(image.painter(), map);
}

}  // namespace

HeatmapThreads::HeatmapThreads(const SweepJob& job, int jobs)
    : state_(std::make_unique<State>(job)) {
  study::ensureGuiApplication();
  State& s = *state_;
  s.warmUp = warmUpMaps(job);
  const std::size_t files = 2 * s.warmUp.size();
  const std::size_t threads =
      std::min<std::size_t>(files, static_cast<std::size_t>(study::jobCount(jobs)));
  s.left = threads;
  const auto work = [&s, threads](std::size_t t) {
    try {
      loadFonts(s.warmUp[(t / 2) % s.warmUp.size()]);
    } catch (...) {
      // Only time is lost: the drawing itself says what fails.
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    s.wake.wait(lock, [&] { return s.given; });
    lock.unlock();
    for (std::size_t file = t; file < s.faults.size(); file += threads)
      drawInto(s.job, s.maps, file, s.faults[file]);
    lock.lock();
    if (--s.left == 0) s.drawn.notify_all();
  };
  try {
    for (std::size_t t = 0; t < threads; ++t) s.threads.emplace_back(work, t);
  } catch (...) {  // no thread to be had: those started end, and the fault is said
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.given = true;
    }
    s.wake.notify_all();
    for (std::thread& t : s.threads) t.join();
    throw;
  }
}

HeatmapThreads::~HeatmapThreads() {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.given = true;  // with no maps given, the threads end at once
  }
  s.wake.notify_all();
  for (std::thread& t : s.threads) t.join();
}

void HeatmapThreads::draw(const std::vector<double>& objective, std::size_t best,
                          const std::vector<bool>& leftOut) {
  State& s = *state_;
  std::vector<Heatmap> maps = sweepHeatmaps(s.job, objective, best, leftOut);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.given) throw std::logic_error("HeatmapThreads::draw: called twice");
    s.maps = std::move(maps);
    s.faults.assign(2 * s.maps.size(), nullptr);
    s.given = true;
  }
  s.wake.notify_all();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.drawn.wait(lock, [&] { return s.left == 0; });
  lock.unlock();
  rethrowFirst(s.faults);
}

}  // namespace sweep
