// The two-order figure: both panels one above the other, the moved organs marked in
// each at their own positions, and the legends clear of the marks.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "study/plot/chart.h"
#include "study/order/reordered_study.h"
#include "study/plot/order_figure.h"
#include "support/colours.h"
#include "support/model_dir.h"

using testing_support::nearColour;
using testing_support::pixelAtPoint;
using testing_support::rgbText;

namespace {

constexpr int kDpi = 144;  // two pixels per point
// The marks' orange, 110/255 opaque, over the white page.
const QColor kBandOnWhite(244, 214, 145);

// A spiral of `organs` with the organs at `swaps` (each with the next) recorded the
// other way round.
std::string recordLine(int id, int organs, std::vector<int> swaps) {
  std::vector<double> az;
  for (int k = 0; k < organs; ++k) az.push_back(137.5 * k + 3.0 * std::sin(k * 1.7));
  for (int s : swaps) std::swap(az[s], az[s + 1]);
  std::string line = std::to_string(id) + " 0";
  for (int k = 1; k < organs; ++k)
    line += " " + std::to_string(std::fmod(az[k] - az[k - 1] + 720.0, 360.0)) + " " +
            std::to_string(k);
  return line;
}

struct FigureCase {
  const char* name;
  std::vector<int> swaps;  // first organ of each swapped pair
};
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }
const FigureCase kFigures[] = {
    {"OneSwappedPair", {5}},
    {"TwoSwappedPairs", {2, 9}},
    {"NothingMoved", {}},
};
class TwoOrders : public ::testing::TestWithParam<FigureCase> {};

TEST_P(TwoOrders, BothPanelsWithTheMovedOrgansMarked) {
  const FigureCase& c = GetParam();
  testing_support::ModelDir dir;
  study::StudyData data;
  std::istringstream in(recordLine(4, 14, c.swaps) + "\n");
  data.records = study::readStudyRecords(in, "input.txt", {});
  study::order::FitOptions options;
  options.kappa = 20;
  options.rate = 0.1;
  const study::order::ReorderedStudy reordered = study::order::reorderStudy(data, options);
  const study::order::RecordOrder& order = reordered.order.records[0];
  std::vector<bool> moved;
  for (const study::order::OrganPlace& o : order.organs)
    moved.push_back(o.kind != study::order::Kind::None);

  const std::string png = dir.path() + "/order.png";
  study::OrderFigure figure;
  {
    study::PlotFile file(png, study::kOrderFigure, kDpi);
    figure = study::drawOrderFigure(file, "Record 4", data.records[0], reordered.data.records[0],
                                    order.initiation, moved);
    file.finish();
  }
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  const double scale = kDpi / 72.0;
  EXPECT_LT(figure.measured.bottom(), figure.reconstructed.top());
  EXPECT_NEAR(figure.measured.left(), figure.reconstructed.left(), 1e-9);
  EXPECT_GT(figure.measured.height(), 100);
  EXPECT_GT(figure.reconstructed.height(), 100);

  // Each swapped pair is marked at both its organs' positions in both panels.
  ASSERT_EQ(figure.movedMeasured.size(), 2 * c.swaps.size());
  ASSERT_EQ(figure.movedReconstructed.size(), 2 * c.swaps.size());
  const double step = figure.measured.width() / 14;
  for (std::size_t k = 0; k < c.swaps.size(); ++k)
    for (int organ : {c.swaps[k], c.swaps[k] + 1})
      for (const QRectF& band : {figure.movedMeasured[2 * k + (organ - c.swaps[k])],
                                 figure.movedReconstructed[2 * k + (organ - c.swaps[k])]}) {
        EXPECT_NEAR(band.center().x(), figure.measured.left() + (organ + 0.5) * step, 0.5)
            << "organ " << organ;
        // Low in the mark, clear of its label.
        const QPointF low(band.center().x() - band.width() * 0.4, band.bottom() - 1);
        EXPECT_TRUE(nearColour(pixelAtPoint(image, low, scale), kBandOnWhite, 12))
            << "organ " << organ << ": " << rgbText(pixelAtPoint(image, low, scale));
        EXPECT_FALSE(band.intersects(figure.measuredLegend));
        EXPECT_FALSE(band.intersects(figure.reconstructedLegend));
      }
  // An organ in its place is not marked.
  const QPointF inPlace(figure.measured.left() + 0.1 * step,
                        figure.movedMeasured.empty() ? figure.measured.bottom() - 6
                                                     : figure.movedMeasured[0].bottom() - 1);
  if (c.swaps.empty() || c.swaps[0] > 1) {
    EXPECT_FALSE(nearColour(pixelAtPoint(image, inPlace, scale), kBandOnWhite, 12));
  }
  EXPECT_TRUE(figure.measured.contains(figure.measuredLegend));
  EXPECT_TRUE(figure.reconstructed.contains(figure.reconstructedLegend));
}
INSTANTIATE_TEST_SUITE_P(OrderFigure, TwoOrders, ::testing::ValuesIn(kFigures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
