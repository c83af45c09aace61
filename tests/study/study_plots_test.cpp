// qorstudy's figures: what they must show, found where the drawing says it put it
// (axes, marked points at their pixels), in PNG files and in PDF files rendered back
// with pdftoppm; and the plot command without a display.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/version.h"
#include "support/browser.h"
#include "support/colours.h"
#include "support/model_dir.h"
#include "support/svg_texts.h"
#include "support/program.h"
#include "support/skip_or_fail.h"
#include "study/plot/chart.h"
#include "study/plot/distribution_plot.h"
#include "study/nulls/null_model.h"
#include "study/plot/plot_file.h"
#include "study/plot/study_plots.h"
#include "study/measure/study_run.h"

using testing_support::ModelDir;
using testing_support::nearColour;
using testing_support::pixelAtPoint;
using testing_support::rgbText;
using testing_support::runProgram;

namespace {

using testing_support::svgTexts;

const std::string kCase = std::string(QOR_TEST_DATA) + "/study/measures/named_spirals";
constexpr int kDpi = 144;  // two pixels per point

bool dark(QRgb pixel) { return qGray(pixel) < 110; }

// The share of dark pixels on the vertical line x from y0 to y1 (points).
double darkShare(const QImage& image, double x, double y0, double y1, double scale) {
  int count = 0, darkCount = 0;
  for (double y = y0 + 1; y < y1 - 1; y += 0.5, ++count)
    darkCount += dark(pixelAtPoint(image, {x, y}, scale));
  return count ? static_cast<double>(darkCount) / count : 0;
}

void expectFramed(const QImage& image, const QRectF& plot, double scale) {
  EXPECT_GT(darkShare(image, plot.left(), plot.top(), plot.bottom(), scale), 0.9) << "y axis";
  EXPECT_GT(darkShare(image, plot.right(), plot.top(), plot.bottom(), scale), 0.9) << "frame";
}

struct Study {
  study::StudyData data = study::loadStudy(kCase, {}, {});
  const study::StudyRecord& record = data.records[1];
};

// An analysis whose organ stands far from the least, so their marks do not overlap.
study::RingProfile farProfile(const Study& s) {
  study::RecordMeasurer measurer;
  study::RingProfile ring;
  for (int prim = 0; measurer.profile(s.record.prims, s.record.id, prim, s.data.parameters, ring);
       ++prim)
    if (std::fabs(ring.measures.deviationDeg) > 60 && ring.measures.localMinima >= 3 &&
        ring.measures.organAngleDeg > 20 && ring.measures.organAngleDeg < 340)
      return ring;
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
  const double scale = kDpi / 72.0;
  EXPECT_EQ(image.width(), static_cast<int>(study::kRingFigure.width() * scale + 0.5));
  expectFramed(image, figure.plot, scale);
  EXPECT_TRUE(nearColour(pixelAtPoint(image, figure.least, scale), study::palette::kOrange));
  EXPECT_TRUE(nearColour(pixelAtPoint(image, figure.actual, scale), study::palette::kVermillion))
      << rgbText(pixelAtPoint(image, figure.actual, scale));
  // The legend's count of local minima is the count of triangles, and every triangle
  // shows, the one under the least too (the least always lies on a minimum).
  ASSERT_EQ(static_cast<int>(figure.minima.size()), ring.measures.localMinima);
  bool underTheLeast = false;
  for (const QPointF& m : figure.minima) {
    EXPECT_TRUE(nearColour(pixelAtPoint(image, m, scale), study::palette::kBlue)) << rgbText(pixelAtPoint(image, m, scale));
    underTheLeast = underTheLeast || std::fabs(m.x() - figure.least.x()) < 1;
    // The least is the lowest point of the curve: no minimum's triangle lies further down
    // than the one under it.
    EXPECT_LE(m.y(), figure.least.y() + 9.01);
  }
  EXPECT_TRUE(underTheLeast);
  // A mark at each acting primordium's direction, at its angle.
  ASSERT_EQ(static_cast<int>(figure.acting.size()), ring.measures.acting);
  for (int i = 0; i < ring.measures.acting; ++i) {
    const QPointF at = figure.acting[i];
    EXPECT_TRUE(nearColour(pixelAtPoint(image, at, scale), study::palette::kGreen, 40))
        << "acting primordium " << i << ": " << rgbText(pixelAtPoint(image, at, scale));
    const double deg = study::wrapDegrees(study::degrees(s.record.prims[ring.measures.prim + 1 + i].angle));
    EXPECT_NEAR(at.x(), figure.plot.left() + deg / 360 * figure.plot.width(), 0.01);
  }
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
  EXPECT_LT(figure.divergences.bottom(), figure.deviations.top());
  EXPECT_LT(figure.deviations.bottom(), figure.shares.top());
  // A share_below marker where the organ's value puts it (x: prim, y: 0..1).
  const auto& m = measures[measures.size() / 2];
  const double nPrims = static_cast<double>(s.record.prims.size());
  const QPointF at(figure.shares.left() + (m.prim + 0.5) / nPrims * figure.shares.width(),
                   figure.shares.bottom() - m.shareBelow * figure.shares.height());
  EXPECT_TRUE(nearColour(pixelAtPoint(image, at, scale), study::palette::kGreen));
}

TEST(StudyPlots, SummaryFigureShowsMediansAndTheNullModelsRange) {
  ModelDir dir;
  Study s;
  const auto measures = study::measureStudy(s.data, 2);
  auto summaries = study::summarizeStudy(s.data, measures);
  study::applyNullModel(study::runNullModel(s.data, 30, 4, 2, {}), s.data, measures, summaries);
  study::PlotFile file("summary.png", study::kSummaryFigure, kDpi);
  const study::SummaryFigure figure = study::drawSummaryFigure(file, summaries, 30);
  file.finish();
  QImage image("summary.png");
  const double scale = kDpi / 72.0;
  expectFramed(image, figure.plot, scale);
  ASSERT_EQ(figure.medians.size(), 3u);
  EXPECT_TRUE(nearColour(pixelAtPoint(image, figure.medians[0], scale), study::palette::kBlue));
  EXPECT_TRUE(nearColour(pixelAtPoint(image, figure.medians[2], scale), study::palette::kOrange));
  ASSERT_EQ(figure.nullRanges.size(), 3u);
  for (const QRectF& r : figure.nullRanges)
    EXPECT_TRUE(nearColour(pixelAtPoint(image, {r.left() + 2, r.center().y()}, scale), QColor(190, 190, 190)))
        << rgbText(pixelAtPoint(image, {r.left() + 2, r.center().y()}, scale));
}

TEST(StudyPlots, PdfFiguresRenderWithTheirMarks) {
  ModelDir dir;
  Study s;
  const study::RingProfile ring = farProfile(s);
  study::PlotFile file("ring.pdf", study::kRingFigure);
  const study::RingFigure figure = study::drawRingFigure(file, s.record, ring);
  file.finish();
  const auto r = runProgram({{"pdftoppm", "-r", "144", "-png", "-singlefile", "ring.pdf", "ring"}, "", {}});
  ASSERT_EQ(r.status, 0) << "pdftoppm (Debian's poppler-utils, which scripts/setup.sh installs) "
                            "could not render the PDF: "
                         << r.err;
  QImage image("ring.png");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 864);  // 6 inches at 144 dpi
  EXPECT_EQ(image.height(), 540);
  expectFramed(image, figure.plot, 2);
  EXPECT_TRUE(nearColour(pixelAtPoint(image, figure.least, 2), study::palette::kOrange, 40));
  EXPECT_TRUE(nearColour(pixelAtPoint(image, figure.actual, 2), study::palette::kVermillion, 40));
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
    study::PlotFile file("legend.png", study::kRingFigure, kDpi);
    study::Chart chart(file.painter(), QRectF(QPointF(0, 0), study::kRingFigure),
                       {0, 4, "x", {}, {}}, {0, 3, "y", {}, {}}, "legend");
    for (const int cell : c.cells)
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
          const double x = cell % 4 + 0.1 + 0.2 * i, y = 2.9 - cell / 4 - 0.25 * j;
          chart.marker(x, y, 'o', study::palette::kBlue, 4);
          marks.push_back(chart.map(x, y));
        }
    chart.drawFrame();
    box = chart.legend({{"a legend of some length", 'o', study::palette::kBlue},
                        {"and its second entry", '-', study::palette::kGrey}});
    file.finish();
  }
  QImage image("legend.png");
  const double scale = kDpi / 72.0;
  int covered = 0;
  for (const QPointF& m : marks) {
    covered += box.intersects(QRectF(m - QPointF(3.6, 3.6), QSizeF(7.2, 7.2)));
    EXPECT_TRUE(nearColour(pixelAtPoint(image, m, scale), study::palette::kBlue))
        << "marker at " << m.x() << "," << m.y() << " hidden: " << rgbText(pixelAtPoint(image, m, scale));
  }
  if (c.cells.size() < 12) {
    EXPECT_EQ(covered, 0) << "the legend covers data where there is room";
  }
}

INSTANTIATE_TEST_SUITE_P(StudyPlots, ChartLegend, ::testing::ValuesIn(kLegends),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlotCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;
  const char* file;  // written when status is 0
};

// qorstudy plot of the named spirals with `args`, with no display to draw on: neither
// an X nor a Wayland one, and Qt asked for X all the same.
testing_support::ProgramResult runPlot(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy", "plot", kCase};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram({argv, "", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"}});
}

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
    {"OtherFormatRefused", {"--record", "1", "-o", "r.jpg"}, 1,
     "r.jpg: a figure is written as .png, .pdf or .svg", ""},
    {"RecordAsSvg", {"--record", "2", "-o", "r.svg"}, 0, "plot: r.svg", "r.svg"},
    {"DistributionAlone", {"--distribution", "-o", "d.png"}, 0, "plot: d.png", "d.png"},
    {"DistributionAgainstADirectory", {"--distribution", "--against", kCase, "-o", "d.pdf"}, 0,
     "plot: d.pdf", "d.pdf"},
    {"DistributionAgainstNothingThere", {"--distribution", "--against", "missing.csv", "-o", "d.png"},
     1, "missing.csv", ""},
    {"AgainstWithoutDistribution", {"--against", kCase, "-o", "d.png"}, 2,
     "--against is for the distribution figure", ""},
    {"DistributionOfOneRecord", {"--distribution", "--record", "1", "-o", "d.png"}, 2,
     "--distribution draws every record's divergences", ""},
    {"PrimWithoutRecord", {"--prim", "1", "-o", "r.png"}, 2, "--prim needs --record", ""},
    {"NoOutput", {"--record", "1"}, 2, "-o FILE is needed", ""},
};

class PlotCommand : public ::testing::TestWithParam<PlotCase> {};

TEST_P(PlotCommand, WritesItsFigureWithoutADisplay) {
  const PlotCase& c = GetParam();
  ModelDir dir;
  const auto r = runPlot(c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  if (c.status == 0) {
    EXPECT_GT(std::filesystem::file_size(c.file), 1000u);
  }
}

INSTANTIATE_TEST_SUITE_P(StudyPlots, PlotCommand, ::testing::ValuesIn(kPlots),
                         [](const auto& info) { return std::string(info.param.name); });


std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  return all;
}

// Every figure says below it what it shows: the data, the parameters, the nulls' p-values
// when one was run, and the version. Read back as text: an SVG's <text> elements, a
// PDF's text through pdftotext.
struct CaptionCase {
  const char* name;
  std::vector<std::string> args;
  const char* file;
  std::vector<std::string> shown;
};

void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

const std::string kParameters = "alpha 2.5, beta 0.4, Distance 0.12, MaxPrims 10";

const CaptionCase kCaptions[] = {
    {"RecordSvg", {"--record", "2", "-o", "f.svg"}, "f.svg",
     {"named_spirals: ring, with comma (record 2)", kParameters}},
    {"RingSvg", {"--record", "1", "--prim", "3", "-o", "f.svg"}, "f.svg",
     {"Col0_01 (record 1), primordium 3", kParameters}},
    {"SummaryWithShufflesSvg", {"--shuffles", "20", "-o", "f.svg"}, "f.svg",
     {"named_spirals: 2 records", kParameters, "p_shuffle", "(20 shuffles)"}},
    {"SummaryPdf", {"--shuffles", "20", "-o", "f.pdf"}, "f.pdf",
     {"named_spirals: 2 records", kParameters, "p_shuffle"}},
    {"RingPdf", {"--record", "1", "--prim", "3", "-o", "f.pdf"}, "f.pdf", {"primordium 3", kParameters}},
    {"DistributionSvg", {"--distribution", "--against", kCase, "-o", "f.svg"}, "f.svg",
     {"named_spirals: 2 records", "against ", "no model parameter enters"}},
};

class FigureCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(FigureCaption, SaysWhatTheFigureShows) {
  const CaptionCase& c = GetParam();
  ModelDir dir;
  const auto r = runPlot(c.args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text;
  if (std::string(c.file).size() > 4 && std::string(c.file).substr(std::string(c.file).size() - 4) == ".svg") {
    text = joined(svgTexts(c.file));
  } else {
    const auto pdf = runProgram({{"pdftotext", "-layout", c.file, "-"}, "", {}});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    text = pdf.out;
    // The PDF's fonts set "ffl" and "fi" as one glyph each.
    for (const auto& [ligature, letters] : {std::pair<std::string, std::string>{"\uFB04", "ffl"},
                                            {"\uFB01", "fi"}, {"\uFB00", "ff"}})
      for (std::size_t at; (at = text.find(ligature)) != std::string::npos;)
        text.replace(at, ligature.size(), letters);
  }
  // The caption may wrap: compare with its line breaks and runs of blanks as one blank.
  std::string flat;
  for (const char ch : text) {
    const char b = ch == '\n' ? ' ' : ch;
    if (!(b == ' ' && !flat.empty() && flat.back() == ' ')) flat += b;
  }
  for (const std::string& shown : c.shown) EXPECT_NE(flat.find(shown), std::string::npos) << shown << " in\n" << flat;
  EXPECT_NE(flat.find(std::string("qorstudy ") + core::kVersion), std::string::npos) << flat;
}

INSTANTIATE_TEST_SUITE_P(StudyPlots, FigureCaption, ::testing::ValuesIn(kCaptions),
                         [](const auto& info) { return std::string(info.param.name); });

// An SVG figure keeps its text as text (the tick labels, the title), and a real browser
// draws it: the frame and the data's colours on the screenshot.
TEST(StudyPlots, SvgKeepsItsTextAndRendersInABrowser) {
  ModelDir dir;
  Study s;
  const study::RingProfile ring = farProfile(s);
  study::RingFigure figure;
  {
    study::PlotFile file("ring.svg", study::kRingFigure, 200, "a caption");
    figure = study::drawRingFigure(file, s.record, ring);
    file.finish();
  }
  const std::vector<std::string> texts = svgTexts("ring.svg");
  for (const char* tick : {"0", "45", "90", "135", "180", "225", "270", "315", "360"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), tick), texts.end()) << "tick " << tick;
  EXPECT_NE(joined(texts).find("inhibition around the ring"), std::string::npos);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "a caption"), texts.end());

  if (!testing_support::browserInstalled()) {
    if (testing_support::mustNotSkip("QOR_REQUIRE_CHROMIUM"))
      FAIL() << "/usr/bin/chromium is not installed: scripts/setup.sh installs it";
    GTEST_SKIP() << "/usr/bin/chromium is not installed: scripts/setup.sh installs it";
  }
  const std::string shot = dir.path() + "/shot.png";
  const auto browser = testing_support::runBrowser(
      dir.path(), {"--screenshot=" + shot, "--window-size=800,600", "--hide-scrollbars"},
      dir.path() + "/ring.svg");
  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull()) << browser.err;
  // A point is 4/3 of a CSS pixel: the plot's frame and the curve's and the least's colours.
  const double scale = 96.0 / 72.0;
  int blue = 0, orange = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      blue += nearColour(image.pixel(x, y), study::palette::kBlue, 30);
      orange += nearColour(image.pixel(x, y), study::palette::kOrange, 30);
    }
  EXPECT_GT(blue, 300) << "the curve";
  EXPECT_GT(orange, 10) << "the least";
  expectFramed(image, figure.plot, scale);
}

// The distribution figure: the measured shares as bars, the other stems' as steps, the
// 137.5 degree mark where it belongs, and the legend over none of them.
TEST(StudyPlots, DistributionFigureShowsBothHistogramsAndTheGoldenAngle) {
  ModelDir dir;
  Study s;
  const std::vector<double> measured = study::divergencesDeg(s.data.records);
  // Other stems: every divergence 222.5 degrees, the other sense of the spiral.
  const std::vector<double> against(40, 222.5);
  study::PlotFile file("dist.png", study::kDistributionFigure, kDpi);
  const study::DistributionFigure figure =
      study::drawDistributionFigure(file, measured, "measured: 2 records", against, "other: 1 record");
  file.finish();
  QImage image("dist.png");
  const double scale = kDpi / 72.0;
  expectFramed(image, figure.plot, scale);
  EXPECT_NEAR(figure.golden, figure.plot.left() + 137.5 / 360 * figure.plot.width(), 0.01);
  EXPECT_TRUE(dark(pixelAtPoint(image, {figure.golden, figure.plot.center().y()}, scale)) ||
              dark(pixelAtPoint(image, {figure.golden, figure.plot.center().y() + 3}, scale)));
  const std::vector<double> shares = study::binShares(measured);
  ASSERT_EQ(figure.measuredBars.size(), 36u);
  ASSERT_EQ(figure.againstTops.size(), 36u);
  for (int i = 0; i < 36; ++i) {
    if (shares[i] > 0) {
      const QRectF bar = figure.measuredBars[i];
      EXPECT_FALSE(bar.intersects(figure.legend)) << "bin " << i;
      EXPECT_LT(qBlue(pixelAtPoint(image, {bar.center().x(), bar.bottom() - 1}, scale)), 235) << "bin " << i;
    }
    EXPECT_FALSE(figure.legend.contains(figure.againstTops[i])) << "bin " << i;
  }
  // All of the other stems' divergences in the bin of 220 to 230 degrees.
  EXPECT_TRUE(nearColour(pixelAtPoint(image, figure.againstTops[22], scale), study::palette::kVermillion, 40))
      << rgbText(pixelAtPoint(image, figure.againstTops[22], scale));
  EXPECT_LT(figure.againstTops[22].y(), figure.againstTops[21].y() - 10);
}

// The divergences come back in the units they were imported in, and a table reads as
// the directory imported from it.
TEST(StudyPlots, DivergencesOfATableAndOfItsImportAgree) {
  ModelDir dir;
  {
    std::ofstream table("stems.csv");
    table << "PlantID,angles,Internodes\nA,137.5,\nA,222.5,\nA,0.25,\nA,359.75,\nA,90,\nB,140,\nB,135,\n";
  }
  const std::vector<double> fromTable = study::divergencesDeg(study::readStems("stems.csv", {}));
  const std::vector<double> expected{137.5, 222.5, 0.25, 359.75, 90, 140, 135};
  ASSERT_EQ(fromTable.size(), expected.size());
  // Which way round the divergences run is the import's order (base first): compare as
  // sets of angles, each within a millionth of a degree of what was imported.
  std::vector<double> a = fromTable, b = expected;
  for (double& v : a) v = std::min(v, 360 - v);
  for (double& v : b) v = std::min(v, 360 - v);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << i;
  const auto imported = runProgram({{testing_support::binaryDir() + "/qorstudy", "import", "stems.csv",
                                     "-o", "stems"}, "", {}});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(study::divergencesDeg(study::readStems("stems", {})), fromTable);
}

// A figure drawn but never finished (a drawing into memory to load its fonts, or one
// given up) leaves no file, in any format.
TEST(StudyPlots, AnUnfinishedFigureWritesNothing) {
  testing_support::ModelDir dir;
  for (const char* name : {"/f.png", "/f.pdf", "/f.svg"}) {
    {
      study::PlotFile file(dir.path() + name, QSizeF(200, 100), 144, "a caption");
      file.painter().drawText(QPointF(20, 50), "0.123");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
