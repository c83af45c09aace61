// qorstudy's figures: what they must show, found where the drawing says it put it
// (axes, marked points at their pixels), in PNG files and in PDF files rendered back
// with pdftoppm; and the plot command without a display.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <cmath>
#include <filesystem>

#include "support/model_dir.h"
#include "support/program.h"
#include "study/chart.h"
#include "study/null_model.h"
#include "study/study_plots.h"
#include "study/study_run.h"

using testing_support::ModelDir;
using testing_support::runProgram;

namespace {

// Draws the study's figures into PNG or PDF files, reads them back as images and looks at the
// pixels where the drawing functions say they put their marks. Those functions return positions in
// points, which pixelAt turns into pixels with the scale of the image, 2 at 144 dpi. A PlotFile
// has to be finished before its file is read. The tests use bare file names, so each makes a
// ModelDir before it draws. The last group runs the plot command itself and checks its exit
// status, its messages and that a file was written.
const std::string kCase = std::string(QOR_TEST_DATA) + "/study/measures/named_spirals";
constexpr int kDpi = 144;  // two pixels per point

// The pixel of a point on the page at `pixelsPerPoint`.
QRgb pixelAt(const QImage& image, QPointF points, double pixelsPerPoint) {
  // The cast drops the fraction, so a position reads the pixel it falls in: x = 10.4 points at
  // scale 2 gives 20.8 and reads column 20. The position must lie on the page, as QImage has no
  // valid pixel outside the image.
  return image.pixel(static_cast<int>(points.x() * pixelsPerPoint),
                     static_cast<int>(points.y() * pixelsPerPoint));
}

// Near a colour, allowing for the blending of anti-aliased edges and PDF rendering.
bool near(QRgb pixel, const QColor& colour, int tolerance = 24) {
  // Each channel has to be within the tolerance by itself: with 24, an expected 190 accepts 166 to
  // 214.
  return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
         std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
         std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

std::string rgb(QRgb p) {
  return std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
}

// The limit lies between a dark axis line and the light grey of the null ranges: a grey of 190 is
// not dark.
bool dark(QRgb pixel) { return qGray(pixel) < 110; }

// The share of dark pixels on the vertical line x from y0 to y1 (points).
double darkShare(const QImage& image, double x, double y0, double y1, double scale) {
  // Sampling starts and stops one point inside the ends, which keeps the corners out. Steps of
  // half a point are one pixel at scale 2.
  int count = 0, darkCount = 0;
  for (double y = y0 + 1; y < y1 - 1; y += 0.5, ++count)
    darkCount += dark(pixelAt(image, {x, y}, scale));
  // A stretch of two points or less gives no samples; it counts as not dark instead of dividing by
  // zero.
  return count ? static_cast<double>(darkCount) / count : 0;
}

// Only the left and right edges are sampled. Asking for 0.9 and not the whole line leaves room for
// a few lighter pixels where something is drawn over it.
void expectFramed(const QImage& image, const QRectF& plot, double scale) {
  EXPECT_GT(darkShare(image, plot.left(), plot.top(), plot.bottom(), scale), 0.9) << "y axis";
  EXPECT_GT(darkShare(image, plot.right(), plot.top(), plot.bottom(), scale), 0.9) << "frame";
}

struct Study {
  // Has to stay declared before record, which refers into it: members are initialised in the order
  // of their declaration. Pass a Study by reference, because a copy's record would still refer to
  // the first one's data.
  study::StudyData data = study::loadStudy(kCase, {}, {});
  const study::StudyRecord& record = data.records[1];
};

// An analysis whose organ stands far from the least, so their marks do not overlap.
study::RingProfile farProfile(const Study& s) {
  // Tries the primordia from 0 up until profile returns false, and returns the first that fits.
  // The organ must be more than 60 degrees from the least, among three or more minima, and between
  // 20 and 340 degrees, which keeps its mark away from the sides of the plot.
  study::RecordMeasurer measurer;
  study::RingProfile ring;
  for (int prim = 0; measurer.profile(s.record.prims, s.record.id, prim, s.data.parameters, ring);
       ++prim)
    if (std::fabs(ring.measures.deviationDeg) > 60 && ring.measures.localMinima >= 3 &&
        ring.measures.organAngleDeg > 20 && ring.measures.organAngleDeg < 340)
      return ring;
  // FAIL works only in a function that returns void, so the failure is recorded here and the
  // caller gets whatever ring last held.
  ADD_FAILURE() << "no analysis with the organ far from the least";
  return ring;
}

TEST(StudyPlots, RingFigureMarksTheLeastTheOrganAndTheMinima) {
  ModelDir dir;
  Study s;
  const study::RingProfile ring = farProfile(s);
  study::PlotFile file("ring.png", study::kRingFigure, kDpi);
  const study::RingFigure figure = study::drawRingFigure(file, s.record, ring);
  file.finish();
  QImage image("ring.png");
  ASSERT_FALSE(image.isNull());
  // There are 72 points to an inch, so 144 dpi gives 2 pixels per point.
  const double scale = kDpi / 72.0;
  // Adding 0.5 before the cast rounds to the nearest whole pixel.
  EXPECT_EQ(image.width(), static_cast<int>(study::kRingFigure.width() * scale + 0.5));
  expectFramed(image, figure.plot, scale);
  EXPECT_TRUE(near(pixelAt(image, figure.least, scale), study::palette::kOrange));
  EXPECT_TRUE(near(pixelAt(image, figure.actual, scale), study::palette::kVermillion))
      << rgb(pixelAt(image, figure.actual, scale));
  ASSERT_EQ(static_cast<int>(figure.minima.size()), ring.measures.localMinima);
  // Each local minimum's mark, but where the least's or the organ's lies on top of it.
  int seen = 0;
  for (const QPointF& m : figure.minima) {
    // Within 8 points of either mark, the pixel may show that mark's colour and not the minimum's
    // blue.
    if (QLineF(m, figure.least).length() < 8 || QLineF(m, figure.actual).length() < 8) continue;
    EXPECT_TRUE(near(pixelAt(image, m, scale), study::palette::kBlue)) << rgb(pixelAt(image, m, scale));
    ++seen;
  }
  // Without this, a loop that skipped every minimum would pass having checked nothing.
  EXPECT_GE(seen, 1);
  // The least lies at the lowest point of the curve, the organ at its angle.
  const double top = std::max(ring.measures.maxInhib, ring.measures.actualInhib) * 1.12;
  EXPECT_NEAR(figure.least.y(),
              figure.plot.bottom() - ring.measures.minInhib / top * figure.plot.height(), 0.01);
  // The x axis spans the full circle: an organ at 90 degrees lies a quarter of the width from the
  // left.
  EXPECT_NEAR(figure.actual.x(),
              figure.plot.left() + ring.measures.organAngleDeg / 360 * figure.plot.width(), 0.01);
}

TEST(StudyPlots, RecordFigureHasItsThreePanelsAndEveryOrgan) {
  ModelDir dir;
  Study s;
  std::vector<study::OrganMeasures> measures;
  study::RecordMeasurer().measure(s.record.prims, s.record.id, s.data.parameters, measures);
  study::PlotFile file("record.png", study::kRecordFigure, kDpi);
  const study::RecordFigure figure = study::drawRecordFigure(file, s.record, measures);
  file.finish();
  QImage image("record.png");
  const double scale = kDpi / 72.0;
  for (const QRectF& panel : {figure.divergences, figure.deviations, figure.shares})
    expectFramed(image, panel, scale);
  // Page y grows downwards, so these two checks mean that the panels are stacked in this order
  // without overlapping.
  EXPECT_LT(figure.divergences.bottom(), figure.deviations.top());
  EXPECT_LT(figure.deviations.bottom(), figure.shares.top());
  // A share_below marker where the organ's value puts it (x: prim, y: 0..1).
  const auto& m = measures[measures.size() / 2];
  // Each primordium has an equal slot of the width, with its marker in the middle: of 30, number
  // 15 lies at 15.5 / 30. Subtracting from the bottom makes larger shares stand higher.
  const double nPrims = static_cast<double>(s.record.prims.size());
  const QPointF at(figure.shares.left() + (m.prim + 0.5) / nPrims * figure.shares.width(),
                   figure.shares.bottom() - m.shareBelow * figure.shares.height());
  EXPECT_TRUE(near(pixelAt(image, at, scale), study::palette::kGreen));
}

TEST(StudyPlots, SummaryFigureShowsMediansAndTheNullModelsRange) {
  ModelDir dir;
  Study s;
  const auto measures = study::measureStudy(s.data, 2);
  auto summaries = study::summarizeStudy(s.data, measures);
  // Must come before the drawing, which takes its null ranges from the summaries. The 30 is passed
  // to drawSummaryFigure as well, so change both together.
  study::applyNullModel(study::runNullModel(s.data, 30, 4, 2, {}), summaries);
  study::PlotFile file("summary.png", study::kSummaryFigure, kDpi);
  const study::SummaryFigure figure = study::drawSummaryFigure(file, summaries, 30);
  file.finish();
  QImage image("summary.png");
  const double scale = kDpi / 72.0;
  expectFramed(image, figure.plot, scale);
  // An ASSERT, because the indexes 0 and 2 below need all three entries.
  ASSERT_EQ(figure.medians.size(), 3u);
  EXPECT_TRUE(near(pixelAt(image, figure.medians[0], scale), study::palette::kBlue));
  EXPECT_TRUE(near(pixelAt(image, figure.medians[2], scale), study::palette::kOrange));
  ASSERT_EQ(figure.nullRanges.size(), 3u);
  // Sampled two points in from the left edge, away from the middle, where a median's mark could
  // cover the grey.
  for (const QRectF& r : figure.nullRanges)
    EXPECT_TRUE(near(pixelAt(image, {r.left() + 2, r.center().y()}, scale), QColor(190, 190, 190)))
        << rgb(pixelAt(image, {r.left() + 2, r.center().y()}, scale));
}

TEST(StudyPlots, PdfFiguresRenderWithTheirMarks) {
  ModelDir dir;
  Study s;
  const study::RingProfile ring = farProfile(s);
  // No dpi is given here: the resolution enters only when pdftoppm renders the page at 144.
  study::PlotFile file("ring.pdf", study::kRingFigure);
  const study::RingFigure figure = study::drawRingFigure(file, s.record, ring);
  file.finish();
  // With -singlefile, pdftoppm adds no page number to the name, so the image is the ring.png
  // loaded below.
  const auto r = runProgram({{"pdftoppm", "-r", "144", "-png", "-singlefile", "ring.pdf", "ring"}, "", {}});
  ASSERT_EQ(r.status, 0) << "pdftoppm (Debian's poppler-utils, which scripts/setup.sh installs) "
                            "could not render the PDF: "
                         << r.err;
  QImage image("ring.png");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 864);  // 6 inches at 144 dpi
  EXPECT_EQ(image.height(), 540);
  expectFramed(image, figure.plot, 2);
  // The tolerance is wider than for the PNG, as pdftoppm blends the edges in its own way.
  EXPECT_TRUE(near(pixelAt(image, figure.least, 2), study::palette::kOrange, 40));
  EXPECT_TRUE(near(pixelAt(image, figure.actual, 2), study::palette::kVermillion, 40));
  // Text turned into outlines would leave no font for pdffonts to list.
  const auto fonts = runProgram({{"pdffonts", "ring.pdf"}, "", {}});
  EXPECT_NE(fonts.out.find("DejaVu"), std::string::npos) << "the text is text: " << fonts.out;
}

// Legends go where no data are. Markers in `cells` of a 4 x 3 grid over the plot (the
// rest empty): the legend's box covers none of them, and every marker still shows its
// colour at its centre; with every cell full, it covers some but hides none.
struct LegendCase {
  const char* name;
  std::vector<int> cells;  // 0 .. 11, row by row from the top left
};

void PrintTo(const LegendCase& c, std::ostream* os) { *os << c.name; }

// Cells 0 to 3 are the top row and 8 to 11 the bottom one, so 3 is top right and 11 bottom right.
// OnlyTheMiddleFree leaves cells 5 and 6.
const LegendCase kLegends[] = {
    {"TopRightTaken", {2, 3}},
    {"TopTaken", {0, 1, 2, 3}},
    {"TopAndBottomRightTaken", {0, 1, 2, 3, 11}},
    {"OnlyTheMiddleFree", {0, 1, 2, 3, 4, 7, 8, 9, 10, 11}},
    {"EverythingTaken", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
};

class ChartLegend : public ::testing::TestWithParam<LegendCase> {};

TEST_P(ChartLegend, CoversNoDataWhereThereIsRoomAndHidesNone) {
  const LegendCase& c = GetParam();
  ModelDir dir;
  std::vector<QPointF> marks;
  QRectF box;
  {
    // The chart draws through this file's painter and so must not outlive it; the block ends both
    // before the image is read.
    study::PlotFile file("legend.png", study::kRingFigure, kDpi);
    // Axes of 0 to 4 and 0 to 3 make each cell of the grid one unit square.
    study::Chart chart(file.painter(), QRectF(QPointF(0, 0), study::kRingFigure),
                       {0, 4, "x", {}, {}}, {0, 3, "y", {}, {}}, "legend");
    for (const int cell : c.cells)
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
          // Twenty markers fill a cell without touching its edges. Cell 6 is column 2 of row 1: x
          // runs from 2.1 to 2.9, and y from 1.9 down to 1.15.
          const double x = cell % 4 + 0.1 + 0.2 * i, y = 2.9 - cell / 4 - 0.25 * j;
          chart.marker(x, y, 'o', study::palette::kBlue, 4);
          marks.push_back(chart.map(x, y));
        }
    chart.drawFrame();
    // Asked for after the markers, since its place depends on where they are. The box comes back
    // in points, the same units as chart.map gives.
    box = chart.legend({{"a legend of some length", 'o', study::palette::kBlue},
                        {"and its second entry", '-', study::palette::kGrey}});
    file.finish();
  }
  QImage image("legend.png");
  const double scale = kDpi / 72.0;
  int covered = 0;
  for (const QPointF& m : marks) {
    // A square of 7.2 points about the centre stands for the marker, and any overlap with the box
    // counts as covered.
    covered += box.intersects(QRectF(m - QPointF(3.6, 3.6), QSizeF(7.2, 7.2)));
    EXPECT_TRUE(near(pixelAt(image, m, scale), study::palette::kBlue))
        << "marker at " << m.x() << "," << m.y() << " hidden: " << rgb(pixelAt(image, m, scale));
  }
  // With all twelve cells taken there is no free place, so only that case may overlap; its markers
  // must still pass the colour check above.
  if (c.cells.size() < 12) {
    EXPECT_EQ(covered, 0) << "the legend covers data where there is room";
  }
}

INSTANTIATE_TEST_SUITE_P(StudyPlots, ChartLegend, ::testing::ValuesIn(kLegends),
                         [](const auto& info) { return std::string(info.param.name); });

// One run of the plot command on the study in kCase, with args placed after the directory. The
// text in err is looked for on success too, as the command reports the file it wrote there.
struct PlotCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;
  const char* file;  // written when status is 0
};

// A record is chosen by its number or by its plant, whose name may itself hold a comma. Two cases
// sit right at a limit: RingPoints=100001 is one more than a ring figure draws, and 29 is the last
// of 30 primordia counted from 0, which exists but has no analysis.
const PlotCase kPlots[] = {
    {"Record", {"--record", "2", "-o", "r.png"}, 0, "plot: r.png", "r.png"},
    {"RingAsPdf", {"--record", "1", "--prim", "3", "-o", "ring.pdf"}, 0, "", "ring.pdf"},
    {"Summary", {"-o", "s.png", "--shuffles", "5", "--dpi", "72"}, 0, "", "s.png"},
    {"RecordByPlant", {"--record", "ring, with comma", "-o", "r.png"}, 0, "plot: r.png", "r.png"},
    {"RingOfARecordByPlant", {"--record", "Col0_01", "--prim", "1", "-o", "ring.png"}, 0, "",
     "ring.png"},
    {"RingTooLargeToDraw", {"--record", "1", "--prim", "1", "--set", "RingPoints=100001", "-o",
                            "ring.png"}, 1, "RingPoints 100001: a ring figure draws at most 100000", ""},
    {"UnknownRecord", {"--record", "9", "-o", "r.png"}, 1, "no record 9 in ", ""},
    {"UnknownPlant", {"--record", "Col0_99", "-o", "r.png"}, 1,
     "no record id or plant Col0_99 in ", ""},
    {"PrimNotAnalysed", {"--record", "1", "--prim", "29", "-o", "r.png"}, 1,
     "record 1 has no analysis of primordium 29 (30 primordia, MinPrims 5)", ""},
    {"OtherFormatRefused", {"--record", "1", "-o", "r.jpg"}, 1, "r.jpg: a figure is written as .png or .pdf", ""},
    {"PrimWithoutRecord", {"--prim", "1", "-o", "r.png"}, 2, "--prim needs --record", ""},
    {"NoOutput", {"--record", "1"}, 2, "-o FILE is needed", ""},
};

class PlotCommand : public ::testing::TestWithParam<PlotCase> {};

TEST_P(PlotCommand, WritesItsFigureWithoutADisplay) {
  const PlotCase& c = GetParam();
  ModelDir dir;
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy", "plot", kCase};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  // The xcb platform needs an X display to start, so the command succeeds only if it does not
  // depend on the platform named in its environment.
  const auto r = runProgram({argv, "", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"}});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  if (c.status == 0) {
    // The size only rules out an empty or barely begun file; the tests above check what the
    // figures show.
    EXPECT_GT(std::filesystem::file_size(c.file), 1000u);
  }
}

INSTANTIATE_TEST_SUITE_P(StudyPlots, PlotCommand, ::testing::ValuesIn(kPlots),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
