// The sweep's heatmaps: which sets each map shows (the pair of keys, the other keys at
// the best set's values, values in ascending order), and the picture: the best cell
// outlined in red at its place, the others not, the cells coloured by value, and a PDF
// that renders.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "study/number_text.h"
#include "support/colours.h"
#include "support/model_dir.h"
#include "support/svg_texts.h"
#include "support/program.h"
#include "sweep/sweep_heatmap.h"

namespace {

using testing_support::coloursOf;
using testing_support::nearColour;
using testing_support::rgbText;
using testing_support::svgTexts;

// A job whose only part the maps read is its grid and objective.
sweep::SweepJob jobOf(const char* grid) {
  sweep::SweepJob job;
  job.grid = sweep::parseSweepGrid(grid, "grid", 1000);
  return job;
}

TEST(SweepHeatmaps, HoldThePairsSetsWithTheOtherKeysAtTheBest) {
  // 2 alpha x 3 beta x 2 MaxPrims: set id = 1 + 6 * alpha + 2 * beta + MaxPrims (indices).
  const sweep::SweepJob job = jobOf("[Sweep]\nalpha: 2 1\nbeta: 0.1 0.3 0.2\nMaxPrims: 4 8\n");
  std::vector<double> objective(13, 0);
  for (std::size_t id = 1; id <= 12; ++id) objective[id] = static_cast<double>(id);
  const std::size_t best = 1 + 6 * 1 + 2 * 2 + 1;  // alpha 1, beta 0.2, MaxPrims 8: set 12
  const std::vector<sweep::Heatmap> maps = sweep::sweepHeatmaps(job, objective, best);
  ASSERT_EQ(maps.size(), 3u);

  const sweep::Heatmap& ab = maps[0];  // alpha (x) and beta (y), MaxPrims 8
  EXPECT_EQ(ab.xKey, "alpha");
  EXPECT_EQ(ab.yKey, "beta");
  EXPECT_EQ(ab.xs, (std::vector<double>{1, 2}));
  EXPECT_EQ(ab.ys, (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(ab.heldAt, "MaxPrims 8");
  // Row y = beta 0.1, 0.2, 0.3 (indices 0, 2, 1); column x = alpha 1, 2 (indices 1, 0).
  EXPECT_EQ(ab.values, (std::vector<double>{8, 2, 12, 6, 10, 4}));
  EXPECT_EQ(ab.bestX, 0);
  EXPECT_EQ(ab.bestY, 1);

  const sweep::Heatmap& bm = maps[2];  // beta (x) and MaxPrims (y), alpha 1
  EXPECT_EQ(bm.xKey, "beta");
  EXPECT_EQ(bm.yKey, "MaxPrims");
  EXPECT_EQ(bm.heldAt, "alpha 1");
  EXPECT_EQ(bm.values, (std::vector<double>{7, 11, 9, 8, 12, 10}));
  EXPECT_EQ(bm.bestX, 1);
  EXPECT_EQ(bm.bestY, 1);
  // The caption names each main key as the map has it: on its axes, held, or fixed.
  EXPECT_NE(ab.caption.find("alpha, beta on the axes · MaxPrims 8 (the best set's) · Distance "),
            std::string::npos) << ab.caption;
  EXPECT_NE(bm.caption.find("beta, MaxPrims on the axes · alpha 1 (the best set's)"),
            std::string::npos) << bm.caption;
}

TEST(SweepHeatmaps, MarkTheSetsLeftOutAsUninformative) {
  const sweep::SweepJob job = jobOf("[Sweep]\nalpha: 2 1\nbeta: 0.1 0.2\n");
  // Sets 1 .. 4: alpha 2 beta 0.1, alpha 2 beta 0.2, alpha 1 beta 0.1, alpha 1 beta 0.2.
  const std::vector<sweep::Heatmap> maps =
      sweep::sweepHeatmaps(job, {0, 4, 3, 2, 1}, 3, {false, true, false, false, true});
  ASSERT_EQ(maps.size(), 1u);
  // Rows beta 0.1, 0.2; columns alpha 1, 2.
  EXPECT_EQ(maps[0].values, (std::vector<double>{2, 4, 1, 3}));
  EXPECT_EQ(maps[0].leftOut, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(sweep::sweepHeatmaps(job, {0, 4, 3, 2, 1}, 3)[0].leftOut,
            (std::vector<bool>(4, false)));
}

TEST(SweepHeatmaps, OneKeyMakesAStrip) {
  const sweep::SweepJob job = jobOf("[Sweep]\nbeta: 0.3 0.1 0.2\n");
  const std::vector<sweep::Heatmap> maps = sweep::sweepHeatmaps(job, {0, 5, 6, 7}, 3);
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].yKey, "");
  EXPECT_EQ(maps[0].values, (std::vector<double>{6, 7, 5}));
  EXPECT_EQ(maps[0].bestX, 1);
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }

TEST(SweepHeatmaps, DrawTheBestCellOutlinedAndAPdfThatRenders) {
  testing_support::ModelDir dir;
  sweep::Heatmap m;
  m.xKey = "alpha";
  m.yKey = "beta";
  m.xs = {1, 2, 3};
  m.ys = {0.1, 0.2};
  m.values = {0.5, 0.4, 0.3, 0.2, std::nan(""), 0.1};
  m.bestX = 2;
  m.bestY = 1;
  m.objective = "median_share_below";
  sweep::drawHeatmap(m, dir.path() + "/map.png", dir.path() + "/map.pdf");
  QImage image(QString::fromStdString(dir.path() + "/map.png"));
  ASSERT_EQ(image.size(), QSize(1000, 760));
  // The plot spans x 150 .. 830 and y 90 .. 650: cells of 226.7 x 280, y upwards.
  auto cellCentre = [](int x, int y) { return QPoint(150 + 227 * x + 113, 650 - 280 * y - 140); };
  // The best cell (alpha 3, beta 0.2) is outlined: red just inside its left edge.
  EXPECT_TRUE(isRed(image.pixel(605, 230)));
  EXPECT_TRUE(isRed(image.pixel(700, 92)));
  // The others are not: the cell of alpha 1, beta 0.1 has no red at its edge.
  EXPECT_FALSE(isRed(image.pixel(150 + 4, 500)));
  // Least value darkest (the colour scale runs dark to bright): 0.1 darker than 0.5.
  const QColor least = image.pixelColor(cellCentre(2, 1) + QPoint(0, 60));
  const QColor greatest = image.pixelColor(cellCentre(0, 0) + QPoint(0, 60));
  EXPECT_LT(least.lightness(), greatest.lightness());
  // The undefined cell is hatched: grey lines on white.
  const QPoint nan = cellCentre(1, 1);
  bool grey = false, white = false;
  for (int dx = 0; dx < 30; ++dx) {
    const QColor c = image.pixelColor(nan + QPoint(dx, 40));
    grey = grey || (c.red() < 230 && std::abs(c.red() - c.blue()) < 10);
    white = white || c == Qt::white;
  }
  EXPECT_TRUE(grey && white) << "the undefined cell is not hatched";

  testing_support::ProgramOptions o;
  o.argv = {"pdftoppm", "-png", "-r", "100", "-singlefile", dir.path() + "/map.pdf",
            dir.path() + "/pdf"};
  const testing_support::ProgramResult r = testing_support::runProgram(o);
  ASSERT_EQ(r.status, 0) << "pdftoppm (poppler-utils, installed by scripts/setup.sh): " << r.err;
  QImage page(QString::fromStdString(dir.path() + "/pdf.png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(static_cast<double>(page.width()) / page.height(), 1000.0 / 760, 0.02);
  bool red = false;
  for (int y = 0; y < page.height() && !red; ++y)
    for (int x = 0; x < page.width() && !red; ++x) red = isRed(page.pixel(x, y));
  EXPECT_TRUE(red) << "the PDF shows no outlined best cell";
}

// A set left out as uninformative is drawn as left out: its cell grey and cross-hatched
// (none of the scale's colours), without its value, outside the colour bar's range, and
// a legend line says what the grey means; a map without such a set has no legend line.
sweep::Heatmap leftOutMap(bool withLeftOut) {
  sweep::Heatmap m;
  m.xKey = "alpha";
  m.yKey = "beta";
  m.xs = {1, 2, 3};
  m.ys = {0.1, 0.2};
  // The left-out set (alpha 2, beta 0.1) has the least value: were it counted it would
  // be the darkest cell and the bar's least.
  m.values = {0.4321, 0.0123, 0.3456, 0.2345, 0.5678, 0.1234};
  m.leftOut = {false, withLeftOut, false, false, false, false};
  m.bestX = 2;
  m.bestY = 1;
  m.objective = "median_share_below";
  return m;
}

TEST(SweepHeatmaps, DrawALeftOutSetGreyWithoutItsValue) {
  testing_support::ModelDir dir;
  sweep::drawHeatmap(leftOutMap(true), dir.path() + "/map.png", dir.path() + "/map.pdf");
  const QImage image(QString::fromStdString(dir.path() + "/map.png"));
  ASSERT_EQ(image.size(), QSize(1000, 760));
  // The cell of alpha 2, beta 0.1: x 377 .. 603, y 370 .. 650.
  std::set<QRgb> seen;
  for (int y = 380; y < 640; y += 3)
    for (int x = 390; x < 590; x += 3) seen.insert(image.pixel(x, y) | 0xff000000u);
  EXPECT_TRUE(seen.count(sweep::leftOutColour().rgb())) << "no grey ground";
  EXPECT_TRUE(seen.count(sweep::leftOutHatchColour().rgb())) << "no cross-hatching";
  for (const QRgb c : seen)
    EXPECT_TRUE(c == sweep::leftOutColour().rgb() || c == sweep::leftOutHatchColour().rgb())
        << "a colour other than the left-out grey (a value's text or the scale): " << std::hex << c;
  // The legend's swatch under the map, left of its line.
  const std::set<QRgb> swatch = coloursOf(image.copy(152, 650 + 76, 176 - 152, 90 - 76));
  EXPECT_TRUE(swatch.count(sweep::leftOutColour().rgb()) && swatch.count(sweep::leftOutHatchColour().rgb()));
  // The counted cells keep the scale: the least counted value (0.1234) is the darkest.
  const QRgb least = image.pixel(150 + 227 * 2 + 113, 650 - 280 - 80);
  EXPECT_TRUE(nearColour(least, sweep::heatmapColour(0), 2)) << rgbText(least);
}

struct LeftOutTextCase {
  const char* name;
  bool leftOut;
};
const LeftOutTextCase kLeftOutTexts[] = {{"WithALeftOutSet", true}, {"WithoutOne", false}};

class HeatmapLeftOutText : public ::testing::TestWithParam<LeftOutTextCase> {};

TEST_P(HeatmapLeftOutText, SaysWhatTheGreyMeansAndDropsTheValue) {
  const bool leftOut = GetParam().leftOut;
  testing_support::ModelDir dir;
  const std::string path = dir.path() + "/map.svg";
  sweep::drawHeatmap(leftOutMap(leftOut), path);
  const std::vector<std::string> texts = svgTexts(path);
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_EQ(has(sweep::kLeftOutLegend), leftOut);
  EXPECT_EQ(has("0.0123"), !leftOut);
  EXPECT_EQ(has("least 0.0123"), !leftOut);
  EXPECT_EQ(has("least 0.1234"), leftOut);
  for (const char* counted : {"0.4321", "0.3456", "0.2345", "0.5678", "0.1234"})
    EXPECT_TRUE(has(counted)) << counted;
}

INSTANTIATE_TEST_SUITE_P(SweepHeatmaps, HeatmapLeftOutText, ::testing::ValuesIn(kLeftOutTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Text on every colour of the scale is legible: the ink chosen for a cell contrasts with
// it by at least 4.5 to 1 (the contrast of body text for readers with low vision).
double relativeLuminance(const QColor& c) {
  auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

TEST(SweepHeatmaps, CellValuesContrastWithEveryColour) {
  for (int i = 0; i <= 200; ++i) {
    const QColor cell = sweep::heatmapColour(i / 200.0);
    const double a = relativeLuminance(cell), b = relativeLuminance(sweep::heatmapInk(cell));
    const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    EXPECT_GE(contrast, 4.5) << "at " << i / 200.0;
  }
}


// What a map says in words, read from its SVG: every cell's value or none, the colour
// bar's ticks and ends, unequally spaced values said to be drawn as categories, and the
// caption.
struct MapTextCase {
  const char* name;
  std::vector<double> xs, ys;
  bool cellValues;  // every defined cell's value written
  bool unequal;     // the note that values are drawn as categories
};

void PrintTo(const MapTextCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> steps(int n, double first, double step) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(first + i * step);
  return v;
}

const MapTextCase kMapTexts[] = {
    {"UnequalDistance", {0.05, 0.12, 0.5, 1, 2}, {0.1, 0.2, 0.3}, true, true},
    {"EqualSteps", {1, 2, 3, 4}, {0.1, 0.2, 0.3}, true, false},
    {"FourteenByFourteen", steps(14, 1, 0.5), steps(14, 0.05, 0.05), true, false},
    {"TooFineForValues", steps(30, 1, 0.25), steps(20, 0.05, 0.05), false, false},
    {"AStrip", {0.05, 0.12, 0.5}, {0}, true, true},
};

class HeatmapText : public ::testing::TestWithParam<MapTextCase> {};

TEST_P(HeatmapText, SaysItsValuesTicksAndSpacing) {
  const MapTextCase& c = GetParam();
  testing_support::ModelDir dir;
  sweep::Heatmap m;
  m.xKey = "Distance";
  m.yKey = c.ys.size() == 1 ? "" : "beta";
  m.xs = c.xs;
  m.ys = c.ys;
  // Values that no tick label is: 0.1234 + 0.0101 per cell, one cell undefined.
  for (std::size_t i = 0; i < c.xs.size() * c.ys.size(); ++i) m.values.push_back(0.1234 + 0.0101 * i);
  m.values[1] = std::nan("");
  m.bestX = 0;
  m.bestY = 0;
  m.objective = "median_share_below";
  m.caption = "a caption line";
  const std::string path = dir.path() + "/map.svg";
  sweep::drawHeatmap(m, path);
  const std::vector<std::string> texts = svgTexts(path);
  ASSERT_FALSE(texts.empty());
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  int written = 0;
  char text[32];
  for (std::size_t i = 0; i < m.values.size(); ++i) {
    if (std::isnan(m.values[i])) continue;
    std::snprintf(text, sizeof text, "%.4g", m.values[i]);
    written += has(text);
  }
  EXPECT_EQ(written, c.cellValues ? static_cast<int>(m.values.size()) - 1 : 0);
  // The colour bar: its ends, and at least three round values between them.
  const double lo = 0.1234, hi = 0.1234 + 0.0101 * (m.values.size() - 1);
  std::snprintf(text, sizeof text, "least %.4g", lo);
  EXPECT_TRUE(has(text)) << text;
  std::snprintf(text, sizeof text, "greatest %.4g", hi);
  EXPECT_TRUE(has(text)) << text;
  int ticks = 0;
  for (const std::string& t : texts) {
    const std::optional<double> v = study::parseNumber(t);
    if (!v || *v <= lo || *v >= hi) continue;
    const double scaled = *v / std::pow(10.0, std::floor(std::log10(hi - lo)) - 1);
    ticks += std::fabs(scaled - std::round(scaled)) < 1e-6;  // a round value: a tick
  }
  EXPECT_GE(ticks, 3);
  bool note = false;
  for (const std::string& t : texts) note = note || t.find("drawn as categories") != std::string::npos;
  EXPECT_EQ(note, c.unequal);
  EXPECT_TRUE(has("a caption line"));
}

INSTANTIATE_TEST_SUITE_P(SweepHeatmaps, HeatmapText, ::testing::ValuesIn(kMapTexts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The threads that load their fonts before the maps are known draw what the pool of
// drawHeatmaps draws: the same PNG bytes (a PDF carries its creation time), on any
// number of threads, and say the same first fault.
const char* const kThreeKeys = "[Sweep]\nalpha: 1 2 3\nbeta: 0.1 0.2\nMaxPrims: 4 6 8\n";

std::vector<double> someObjective(const sweep::SweepJob& job) {
  std::vector<double> o(job.grid.setCount() + 1);
  for (std::size_t id = 1; id < o.size(); ++id) o[id] = 0.05 + 0.013 * static_cast<double>(id % 7);
  o[5] = std::nan("");
  return o;
}

const char* const kMapFiles[] = {"heatmap-alpha-beta", "heatmap-alpha-MaxPrims",
                                 "heatmap-beta-MaxPrims"};

struct ThreadCountCase {
  const char* name;
  int jobs;
};
const ThreadCountCase kThreadCounts[] = {{"OneThread", 1}, {"FewerThanFiles", 4},
                                         {"OnePerFile", 6}, {"MoreThanFiles", 12}};

class HeatmapThreadCount : public ::testing::TestWithParam<ThreadCountCase> {};

TEST_P(HeatmapThreadCount, DrawWhatThePoolDraws) {
  testing_support::ModelDir pool, early;
  sweep::SweepJob job = jobOf(kThreeKeys);
  const std::vector<double> objective = someObjective(job);
  job.out = pool.path();
  sweep::drawHeatmaps(job, objective, 2, {}, GetParam().jobs);
  job.out = early.path();
  {
    sweep::HeatmapThreads threads(job, GetParam().jobs);
    threads.draw(objective, 2);
  }
  for (const char* name : kMapFiles) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(early.exists(std::string(name) + ".png"));
    EXPECT_EQ(early.read(std::string(name) + ".png"), pool.read(std::string(name) + ".png"));
    EXPECT_EQ(early.read(std::string(name) + ".pdf").substr(0, 5), "%PDF-");
  }
}

INSTANTIATE_TEST_SUITE_P(SweepHeatmaps, HeatmapThreadCount, ::testing::ValuesIn(kThreadCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SweepHeatmaps, ThreadsDestroyedUndrawnWriteNothing) {
  testing_support::ModelDir dir;
  sweep::SweepJob job = jobOf(kThreeKeys);
  job.out = dir.path();
  { sweep::HeatmapThreads threads(job, 6); }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SweepHeatmaps, ThreadsSayTheFirstFileThatCannotBeWritten) {
  testing_support::ModelDir dir;
  sweep::SweepJob job = jobOf(kThreeKeys);
  job.out = dir.path() + "/no such folder";
  const std::vector<double> objective = someObjective(job);
  std::string pool, early;
  try {
    sweep::drawHeatmaps(job, objective, 2, {}, 6);
  } catch (const std::exception& e) {
    pool = e.what();
  }
  sweep::HeatmapThreads threads(job, 6);
  try {
    threads.draw(objective, 2);
  } catch (const std::exception& e) {
    early = e.what();
  }
  EXPECT_NE(pool.find("heatmap-alpha-beta.png"), std::string::npos) << pool;
  EXPECT_EQ(early, pool);
  EXPECT_THROW(threads.draw(objective, 2), std::logic_error) << "drawn twice";
}
