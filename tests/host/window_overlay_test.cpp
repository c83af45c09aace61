// The window's overlay: the model directory, the step and the model's last analysis
// line with its values named, drawn by the host over the model's picture; shown in
// the window, hidden with O, and in pictures only when asked for. The keys that move
// back and far, and the help that lists them.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>
#include <QStringList>
#include <cstdio>
#include <sstream>
#include <string>

#include "support/colours.h"
#include "support/gl_display.h"
#include "support/gui_app.h"
#include "support/model_dir.h"
#include "support/program.h"
#include "host/qorhost/output_tap.h"
#include "host/qorhost/overlay.h"
#include "support/replaying_window.h"
#include "study/measure/record_measures.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

using testing_support::coloursOf;
using testing_support::GuiApplication;
using testing_support::ModelDir;
using testing_support::ReplayingWindow;
using testing_support::XWindows;

namespace {

// --- What the overlay takes from standard output ------------------------------------

struct LineCase {
  const char* name;
  const char* line;  // without its line end
  bool analysis;
};
const LineCase kLines[] = {
    {"AnalysisLine", "7,1,3,0.0529211,0.237,0.0561,1.06", true},
    {"NegativeIdAndNotANumber", "-2,1,0,1e+101,0,0,0", true},
    {"InfinityAndNan", "7,2,0,inf,0,0,nan", true},
    {"ResultRecordWithItsTrailingComma", "7,1,3,0.05,0.2,0.1,", false},
    {"EightFields", "7,1,3,0.05,0.2,0.1,2,3", false},
    {"SixFields", "7,1,3,0.05,0.2,0.1", false},
    {"IdNotAWholeNumber", "Col0_A,1,3,0.05,0.2,0.1,2", false},
    {"PrimordiumNotAWholeNumber", "7,1.5,3,0.05,0.2,0.1,2", false},
    {"EmptyField", "7,1,3,,0.2,0.1,2", false},
    {"RecordSummary", "DataId-7 Prims-4", false},
    {"EmptyLine", "", false},
};

class TapLine : public ::testing::TestWithParam<LineCase> {};

// Written in one piece, byte by byte or among other lines, the line passes on
// unchanged and is kept only if it is an analysis line; muted, it is kept all the
// same but passes nothing.
TEST_P(TapLine, PassesOnAndIsKeptIfAnAnalysis) {
  const LineCase& c = GetParam();
  const std::string line = c.line;
  const std::string text = "DataId-7 Prims-4\n" + line + "\n";
  std::ostringstream sink;
  std::ostream stream(sink.rdbuf());
  {
    OutputTap tap(stream);
    stream << "DataId-7 Prims-4\n" << line << std::endl;
    for (char ch : line) stream.put(ch);
    stream.put('\n');
    EXPECT_EQ(tap.lastAnalysis(), c.analysis ? line : std::string());
    EXPECT_EQ(tap.analysisLines(), c.analysis ? 2 : 0);
    tap.setMuted(true);
    stream << "3,1,1,1,1,1,1\n";
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(tap.lastAnalysis(), "3,1,1,1,1,1,1");
    tap.forget();
    EXPECT_EQ(tap.lastAnalysis(), "");
    EXPECT_EQ(tap.analysisLines(), 0);
  }
  EXPECT_EQ(sink.str(), text + line + "\n");
  EXPECT_EQ(stream.rdbuf(), sink.rdbuf()) << "the tap left itself in the stream";
}

INSTANTIATE_TEST_SUITE_P(OutputTap, TapLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputTap, ALineTooLongToBeAnAnalysisIsNotKept) {
  std::ostringstream sink;
  std::ostream stream(sink.rdbuf());
  OutputTap tap(stream);
  const std::string longLine = "7,1,3,0.05,0.2,0.1," + std::string(5000, '9');
  stream << "1,1,1,1,1,1,1\n" << longLine << "\n";
  EXPECT_EQ(tap.lastAnalysis(), "1,1,1,1,1,1,1");
  stream << "2,1,1,1,1,1,1\n";
  EXPECT_EQ(tap.lastAnalysis(), "2,1,1,1,1,1,1") << "the line after a long one";
}

// --- The overlay in the window and in pictures -------------------------------------

const char kRecord[] = "7 0 137.5 1 137.5 2 137.5 3\n";
const std::map<std::string, std::string> kParameters = {
    {"BackColor", "0.2 0.4 0.6"}, {"RingPoints", "90"}, {"PrimSect", "12"},
    {"PrimSize", "0.15"}};

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GuiApplication::error(), "");
    dir_.writeModel(kRecord, kParameters);
  }
  ModelDir dir_;
};

std::vector<std::string> linesOf(const QStringList& list) {
  std::vector<std::string> lines;
  for (const QString& l : list) lines.push_back(l.toStdString());
  return lines;
}

std::string lastLineOf(const std::string& text) {
  const std::size_t end = text.find_last_of('\n');
  const std::size_t start = text.find_last_of('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

TEST_F(Overlay, NamesTheDirectoryTheStepAndTheLastAnalysisLine) {
  ReplayingWindow w(200, 200, 100);
  const std::string here = QDir::currentPath().toStdString();
  EXPECT_EQ(linesOf(w.viewer.overlayText()),
            (std::vector<std::string>{here, "step 0", "S: step, Return: run, H: help"}));

  QTest::keyClick(&w.viewer, Qt::Key_S);
  QTest::keyClick(&w.viewer, Qt::Key_S);
  const std::string last = lastLineOf(w.out());
  const std::vector<std::string> v = fieldsOf(last);
  ASSERT_EQ(v.size(), 7u) << last;
  EXPECT_EQ(v[0] + "," + v[1], "7,1");  // the primordia are counted from 0
  const std::vector<std::string> named = {
      here, "step 2", "Id " + v[0] + "   Prim " + v[1] + "   Prims " + v[2],
      "MinInhib " + v[3] + "   MaxInhib " + v[4] + "   ActualInhib " + v[5],
      "ActualInhib/MinInhib " + v[6]};
  EXPECT_EQ(linesOf(w.viewer.overlayText()), named);

  // Step 4 drops the record and writes nothing: the last analysis stays in view.
  QTest::keyClick(&w.viewer, Qt::Key_S);
  QTest::keyClick(&w.viewer, Qt::Key_S);
  const std::vector<std::string> v3 = fieldsOf(lastLineOf(w.out()));
  ASSERT_EQ(v3.size(), 7u);
  EXPECT_EQ(v3[1], "2");
  const std::vector<std::string> shown = linesOf(w.viewer.overlayText());
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1], "step 4");
  EXPECT_EQ(shown[2], "Id 7   Prim 2   Prims " + v3[2]);
}

TEST(OverlayLines, BeforeAnyAnalysisSaysSo) {
  EXPECT_EQ(linesOf(overlayLines(QStringLiteral("/m"), 3, "")),
            (std::vector<std::string>{"/m", "step 3", "no analysis yet"}));
}

// The bounds of the pixels that differ between two pictures.
QRect changedBox(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// The pixels that the overlay changes in `box`: light text on a dark ground.
struct Change {
  int pixels = 0, light = 0, dark = 0;
};
Change changeBetween(const QImage& plain, const QImage& with, const QRect& box) {
  Change c;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) == with.pixel(x, y)) continue;
      if (!box.contains(x, y)) continue;
      ++c.pixels;
      const QColor colour(with.pixel(x, y));
      if (std::min({colour.red(), colour.green(), colour.blue()}) >= 200) ++c.light;
      if (std::max({colour.red(), colour.green(), colour.blue()}) <= 80) ++c.dark;
    }
  return c;
}

TEST_F(Overlay, PicturesShowItOnlyWhenAskedAndTheModelsDrawingIsUntouched) {
  ReplayingWindow w(300, 300, 100);
  QTest::keyClick(&w.viewer, Qt::Key_S);
  QTest::keyClick(&w.viewer, Qt::Key_S);
  const QImage plain = w.viewer.picture();
  EXPECT_EQ(coloursOf(plain).count(qRgb(255, 255, 255)), 0u);

  w.viewer.setOverlayInPictures(true);
  const QImage with = w.viewer.picture();
  // Five lines of a small font and the longest about 60 characters wide, wherever the
  // overlay goes (clear of the organs: OverlayPlace below).
  const QRect drawn = changedBox(plain, with);
  EXPECT_LE(drawn.width(), 300);
  EXPECT_LE(drawn.height(), 150);
  const QRect box = drawn;
  const Change c = changeBetween(plain, with, box);
  EXPECT_GT(c.pixels, 1000);
  EXPECT_GT(c.light, 50) << "no text";
  EXPECT_GT(c.dark, 1000) << "no ground under the text";

  // Another text, other pixels: what is drawn is the text.
  w.viewer.setOverlayText({QStringLiteral("another text")});
  EXPECT_FALSE(w.viewer.picture() == with);
  QTest::keyClick(&w.viewer, Qt::Key_S);  // the replay sets its own text again
  EXPECT_EQ(w.viewer.overlayText()[1].toStdString(), "step 3");
  const QImage third = w.viewer.picture();
  EXPECT_GT(changeBetween(with, third, box).pixels, 0);

  // Hidden (O), or not asked for: the model's picture alone, as before the overlay
  // was ever drawn (no drawing state left behind by it).
  QTest::keyClick(&w.viewer, Qt::Key_O);
  EXPECT_FALSE(w.viewer.overlayShown());
  ReplayingWindow fresh(300, 300, 100);
  for (int s = 0; s < 3; ++s) QTest::keyClick(&fresh.viewer, Qt::Key_S);
  EXPECT_TRUE(w.viewer.picture() == fresh.viewer.picture());
  QTest::keyClick(&w.viewer, Qt::Key_O);
  w.viewer.setOverlayInPictures(false);
  EXPECT_TRUE(w.viewer.picture() == fresh.viewer.picture());
}

// On screen the overlay shows from the start; O hides it and shows it again.
TEST_F(Overlay, TheWindowShowsItAndOHidesIt) {
  ReplayingWindow w(300, 300, 100);
  w.viewer.show();
  XWindows x;
  ASSERT_TRUE(x.ok());
  const std::uint32_t white = qRgb(255, 255, 255);
  auto textShown = [&] { return x.colours(w.viewer.winId()).count(white) > 0; };
  EXPECT_TRUE(QTest::qWaitFor(textShown, 10000)) << "no overlay text in the window";
  QTest::keyClick(&w.viewer, Qt::Key_O);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !textShown(); }, 10000))
      << "O did not hide the overlay";
  QTest::keyClick(&w.viewer, Qt::Key_O);
  EXPECT_TRUE(QTest::qWaitFor(textShown, 10000)) << "O did not show the overlay again";
}

// --- The organ shown, as the study sees it ----------------------------------------

// Id 7, a record too short to analyse, id 7 again (other divergences, so other
// measures), and id 9, which records.csv does not name.
const char kStudyInput[] =
    "7 0 137.5 1 137.5 2 137.5 3\n"
    "5 0\n"
    "7 0 100 1 160 2 120 3\n"
    "9 0 140 1 135 2 150 3\n";
const char kRecordNames[] =
    "record,plant,first_row,last_row,organs\n"
    "7,Col0_05,2,5,4\n"
    "5,short,6,6,1\n";
const std::map<std::string, std::string> kStudyParameters = {{"RingPoints", "72"}};

struct ShownCase {
  const char* name;
  int steps;
  bool imported;       // records.csv written
  const char* idLine;  // the overlay's third line
  int record;          // the study's record (index in file order) and primordium shown
  int prim;
};
const ShownCase kShown[] = {
    {"FirstRecord", 2, true, "Id 7 (Col0_05)   Prim 1   Prims 2", 0, 1},
    {"AfterARecordWithNoAnalysisAndOfASharedId", 6, true, "Id 7 (Col0_05)   Prim 0   Prims 3",
     2, 0},
    {"IdThatRecordsCsvDoesNotName", 11, true, "Id 9   Prim 1   Prims 2", 3, 1},
    {"NotImported", 2, false, "Id 7   Prim 1   Prims 2", 0, 1},
};

// The study's measures of primordium `prim` of record `index`, as the overlay writes them.
std::string studyMeasuresLine(int index, int prim) {
  const study::StudyParameters p = study::readStudyParameters(".");
  const std::vector<study::StudyRecord> records = study::readStudyRecords("input.txt", nullptr);
  study::RecordMeasurer measurer;
  study::RingProfile ring;
  if (!measurer.profile(records.at(index).prims, records[index].id, prim, p, ring)) return "";
  auto text = [](double v) { return QString::number(v, 'g', 6).toStdString(); };
  return "deviation_deg " + text(ring.measures.deviationDeg) + "   share_below " +
         text(ring.measures.shareBelow) + "   minimum_rank " + text(ring.measures.minimumRank);
}

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

// A table's row in a fresh model directory, with the window's display.
template <typename Case>
class InModelDir : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_EQ(GuiApplication::error(), ""); }
  ModelDir dir_;
};

using ShownOrganOverlay = InModelDir<ShownCase>;

TEST_P(ShownOrganOverlay, NamesThePlantAndGivesTheStudysMeasures) {
  const ShownCase& c = GetParam();
  const ModelDir& dir = this->dir_;
  dir.writeModel(kStudyInput, kStudyParameters);
  if (c.imported) dir.write("records.csv", kRecordNames);
  ReplayingWindow w(200, 200, 100);
  for (int s = 0; s < c.steps; ++s) QTest::keyClick(&w.viewer, Qt::Key_S);
  const std::vector<std::string> shown = linesOf(w.viewer.overlayText());
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(shown[2], c.idLine);
  EXPECT_TRUE(w.replay.shownOrgan().placed) << "the study's analysis is not the line's";
  if (!c.imported) {
    EXPECT_EQ(shown.size(), 5u) << "measures shown in a directory not imported";
    return;
  }
  ASSERT_EQ(shown.size(), 6u);
  const std::string expected = studyMeasuresLine(c.record, c.prim);
  EXPECT_EQ(shown[5], expected);
  // Another record's measures would not do.
  EXPECT_NE(expected, studyMeasuresLine(c.record == 0 ? 2 : 0, c.prim));
}

INSTANTIATE_TEST_SUITE_P(Overlay, ShownOrganOverlay, ::testing::ValuesIn(kShown),
                         [](const auto& info) { return std::string(info.param.name); });

// An input changed after the study read it: the measures are not the line's organ's,
// and the overlay says so rather than show them.
TEST_F(Overlay, AnInputChangedUnderTheStudyIsNotMeasured) {
  dir_.writeModel(kStudyInput, kStudyParameters);
  dir_.write("records.csv", kRecordNames);
  ReplayingWindow w(200, 200, 100);
  dir_.write("input.txt", "7 0 90 1 90 2 90 3\n");
  QTest::keyClick(&w.viewer, Qt::Key_S);
  const std::vector<std::string> shown = linesOf(w.viewer.overlayText());
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[2], "Id 7 (Col0_05)   Prim 0   Prims 3");
  EXPECT_EQ(shown[5],
            "measures: the study's analysis 1 is not the model's (the input or view.v changed?)");
  EXPECT_FALSE(w.replay.shownOrgan().placed);
}

TEST(OverlayLines, APlantNameIsShownPrintableAndCut) {
  ShownOrgan organ;
  organ.plant = "Col\x1b[31m" + std::string(50, 'x');
  const QStringList lines =
      overlayLines(QStringLiteral("/m"), 1, "7,1,3,0.05,0.2,0.1,2", organ, false);
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[2].toStdString(),
            "Id 7 (Col?[31m" + std::string(32, 'x') + "...)   Prim 1   Prims 3");
}

// --- Where the overlay goes ---------------------------------------------------------

// Organs at the top left of the picture, where the overlay goes by default: the
// analysed one on the ring at 0 degrees, three acting ones up and left of the centre.
const char kTopLeftRecord[] = "4 0 135 0.4 0 0.5 0 0.6 200 0.7\n";
const std::map<std::string, std::string> kTopLeftParameters = {
    {"BackColor", "0.2 0.2 0.2"}, {"RingPoints", "72"}, {"PrimSect", "16"},
    {"PrimSize", "0.12"},         {"MinPrims", "1"},    {"MaxPrims", "4"}};

// Pixels of a drawn organ: of the organs' colours (green, the analysed one blue, the
// best point yellow) and inside a disk, not on a line two pixels wide: every pixel of the
// 5 x 5 square around one is of those colours. Grown by 2 pixels, for the disk's rim.
QImage organMask(const QImage& picture) {
  auto organColour = [&](int x, int y) {
    const QRgb c = picture.pixel(x, y) & 0xffffff;
    return c == 0x00ff00 || c == 0x0000ff || c == 0xffff00;
  };
  QImage inside(picture.size(), QImage::Format_Mono);
  inside.fill(0);
  for (int y = 2; y < picture.height() - 2; ++y)
    for (int x = 2; x < picture.width() - 2; ++x) {
      bool all = true;
      for (int dy = -2; dy <= 2 && all; ++dy)
        for (int dx = -2; dx <= 2 && all; ++dx) all = organColour(x + dx, y + dy);
      if (all) inside.setPixel(x, y, 1);
    }
  QImage mask(picture.size(), QImage::Format_Mono);
  mask.fill(0);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      if (!inside.pixelIndex(x, y)) continue;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
          if (QRect(QPoint(0, 0), picture.size()).contains(x + dx, y + dy))
            mask.setPixel(x + dx, y + dy, 1);
    }
  return mask;
}

int organPixelsIn(const QImage& mask, const QRect& box) {
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) n += mask.pixelIndex(x, y);
  return n;
}


struct PlaceCase {
  const char* name;
  const char* record;
  bool imported;
  bool topLeft;  // the top left corner is free, so the overlay stays there
};
const PlaceCase kPlaces[] = {
    {"OrgansAtTheTopLeftMoveIt", kTopLeftRecord, false, false},
    {"OrgansAtTheTopLeftMoveItInAnImportedDirectory", kTopLeftRecord, true, false},
    {"NoOrganAtTheTopLeftLeavesItThere", "4 0 180 0.4 0 0.5 0 0.6 0 0.7\n", false, true},
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

using OverlayPlace = InModelDir<PlaceCase>;

TEST_P(OverlayPlace, CoversNoOrgan) {
  const PlaceCase& c = GetParam();
  const ModelDir& dir = this->dir_;
  dir.writeModel(c.record, kTopLeftParameters);
  if (c.imported) dir.write("records.csv", "record,plant\n4,Ler_12\n");
  ReplayingWindow w(600, 600, 100);
  QTest::keyClick(&w.viewer, Qt::Key_S);
  const QImage plain = w.viewer.picture();
  w.viewer.setOverlayInPictures(true);
  const QImage with = w.viewer.picture();
  const QRect box = changedBox(plain, with);
  ASSERT_FALSE(box.isEmpty()) << "no overlay drawn";
  const QImage organs = organMask(plain);
  ASSERT_GT(organPixelsIn(organs, QRect(0, 0, 600, 600)), 1000) << "no organ found";
  // Where the overlay would be at the top left.
  const int atTopLeft = organPixelsIn(organs, QRect(QPoint(0, 0), box.size()));
  if (c.topLeft) {
    EXPECT_EQ(box.topLeft(), QPoint(0, 0));
    EXPECT_EQ(atTopLeft, 0);
  } else {
    EXPECT_GT(atTopLeft, 100) << "the fixture's organs are not at the top left";
    EXPECT_NE(box.topLeft(), QPoint(0, 0));
  }
  EXPECT_EQ(organPixelsIn(organs, box), 0) << "the overlay at " << box.x() << "," << box.y()
                                           << " covers an organ";
}

INSTANTIATE_TEST_SUITE_P(Overlay, OverlayPlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// qorhost's own pictures place it so too, and show the plant and the measures.
TEST(OverlayPicture, QorhostPlacesItClearOfTheOrgans) {
  ASSERT_EQ(GuiApplication::error(), "");
  ModelDir dir;
  dir.writeModel(kTopLeftRecord, kTopLeftParameters);
  dir.write("records.csv", "record,plant\n4,Ler_12\n");
  const std::string qorhost = testing_support::binaryDir() + "/qorhost";
  auto picture = [&](const char* overlay, const std::string& name) {
    const auto r = testing_support::runProgram(
        {{qorhost, "--quiet", overlay, "--snapshot", name, "--steps", "1", "--size", "600x600",
          "."},
         dir.path(),
         {}});
    EXPECT_EQ(r.status, 0) << r.err;
    return QImage(QString::fromStdString(dir.path() + "/" + name));
  };
  const QImage plain = picture("--no-overlay", "plain.png");
  const QRect box = changedBox(plain, picture("--overlay", "with.png"));
  const QImage organs = organMask(plain);
  EXPECT_GT(organPixelsIn(organs, QRect(QPoint(0, 0), box.size())), 100);
  EXPECT_EQ(organPixelsIn(organs, box), 0) << "the overlay at " << box.x() << "," << box.y()
                                           << " covers an organ";
  // A line more than without records.csv: the study's measures.
  std::remove((dir.path() + "/records.csv").c_str());
  const QRect lineAlone = changedBox(plain, picture("--overlay", "alone.png"));
  EXPECT_GT(box.height(), lineAlone.height() + 8);
}

// --- Keys and help -------------------------------------------------------------------

TEST_F(Overlay, KeysAskToMoveAndTheHelpListsThem) {
  MyModel m(nullptr);
  Viewer viewer(&m);
  int back = 0, next = 0;
  std::vector<long long> goTo;
  std::vector<std::pair<int, int>> organs;
  QObject::connect(&viewer, &Viewer::goToOrganRequested,
                   [&](int record, int prim) { organs.emplace_back(record, prim); });
  QObject::connect(&viewer, &Viewer::stepBackRequested, [&] { ++back; });
  QObject::connect(&viewer, &Viewer::nextRecordRequested, [&] { ++next; });
  QObject::connect(&viewer, &Viewer::goToStepRequested, [&](long long s) { goTo.push_back(s); });
  viewer.show();
  QTest::keyClick(&viewer, Qt::Key_Backspace);
  QTest::keyClick(&viewer, Qt::Key_N);
  for (Qt::Key k : {Qt::Key_G, Qt::Key_1, Qt::Key_2, Qt::Key_Return}) QTest::keyClick(&viewer, k);
  // Escape forgets the number and leaves the window open; Return with no digits goes
  // nowhere; other keys are ignored while typing.
  for (Qt::Key k : {Qt::Key_G, Qt::Key_3, Qt::Key_Escape}) QTest::keyClick(&viewer, k);
  EXPECT_TRUE(viewer.isVisible()) << "Escape after G closed the window";
  for (Qt::Key k : {Qt::Key_G, Qt::Key_Return}) QTest::keyClick(&viewer, k);
  for (Qt::Key k : {Qt::Key_G, Qt::Key_4, Qt::Key_S, Qt::Key_A, Qt::Key_Enter})
    QTest::keyClick(&viewer, k);
  EXPECT_EQ(m.curPrim, 0) << "S stepped while a step number was typed";
  EXPECT_FALSE(viewer.axisIsDrawn());
  EXPECT_FALSE(viewer.animationIsStarted());
  // Twenty nines: the number keeps the eighteen that always fit.
  QTest::keyClick(&viewer, Qt::Key_G);
  QTest::keyClicks(&viewer, QString(20, QLatin1Char('9')));
  QTest::keyClick(&viewer, Qt::Key_Return);
  EXPECT_EQ(back, 1);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(goTo, (std::vector<long long>{12, 4, 999999999999999999LL}));
  // record:primordium, a record id may be negative; what is neither goes nowhere and
  // is said.
  for (const char* typed : {"12:5", "-3:0", "5:", ":5", "1:2:3", "3:-1", "99999999999:1"}) {
    QTest::keyClick(&viewer, Qt::Key_G);
    QTest::keyClicks(&viewer, QLatin1String(typed));
    QTest::keyClick(&viewer, Qt::Key_Return);
  }
  EXPECT_EQ(organs, (std::vector<std::pair<int, int>>{{12, 5}, {-3, 0}}));
  EXPECT_EQ(goTo.size(), 3u);
  EXPECT_EQ(viewer.lastMessage().toStdString(),
            "Not a step nor record:primordium: 99999999999:1");

  EXPECT_TRUE(viewer.overlayShown());
  QTest::keyClick(&viewer, Qt::Key_O);
  EXPECT_FALSE(viewer.overlayShown());
  // The grid keeps a key of its own.
  QTest::keyClick(&viewer, Qt::Key_G, Qt::ShiftModifier);
  EXPECT_TRUE(viewer.gridIsDrawn());

  const QString keys = viewer.keyboardString();
  for (const char* text : {"Goes one step back", "Then a step number and Return",
                           "record:primordium and Return",
                           "first step of the next record", "Shows or hides the overlay"})
    EXPECT_TRUE(keys.contains(QLatin1String(text))) << text;
  const QString help = viewer.helpString();
  for (const char* text : {"<b>Backspace</b>", "<b>G</b>", "<b>N</b>", "<b>O</b>",
                           "No help is available for this model."})
    EXPECT_TRUE(help.contains(QLatin1String(text))) << text;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GuiApplication);
  return RUN_ALL_TESTS();
}
