// The sweep's heatmaps: which sets each map shows (the pair of keys, the other keys at
// the best set's values, values in ascending order), and the picture: the best cell
// outlined in red at its place, the others not, the cells coloured by value, and a PDF
// that renders.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/model_dir.h"
#include "support/program.h"
#include "sweep/sweep_heatmap.h"

namespace {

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

}  // namespace
