// The host's viewer drawing a model for real, in an X display (a private Xvfb when
// none is set): set-up, drawing, keys, continuous stepping and the model's run/stop.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <memory>
#include <set>

#include "support/colours.h"
#include "support/gui_app.h"
#include "host/viewer.h"
#include "model/model.h"
#include "support/model_dir.h"

using testing_support::coloursOf;
using testing_support::CoutCapture;
using testing_support::ModelDir;
using testing_support::GuiApplication;

namespace {

// The model, counting the hooks the viewer calls.
class CountingModel : public MyModel {
 public:
  using MyModel::MyModel;
  using MyModel::draw;
  using MyModel::initDraw;
  void initDraw(Viewer* viewer) override {
    ++initDraws;
    stepsAtInitDraw = steps;
    MyModel::initDraw(viewer);
  }
  void draw() override {
    ++draws;
    MyModel::draw();
  }
  void step() override {
    ++steps;
    MyModel::step();
  }
  void finalizeDraw() override { ++finalizeDraws; }

  int initDraws = 0, draws = 0, steps = 0, finalizeDraws = 0;
  int stepsAtInitDraw = -1;
};

// Colours of the test model directory: background from BackColor, palette entries
// 1 to 4 as written by ModelDir::writeModel.
const QRgb kBack = qRgb(51, 102, 153);  // BackColor 0.2 0.4 0.6
const QRgb kRing = qRgb(255, 0, 0), kPrim = qRgb(0, 255, 0), kP1 = qRgb(0, 0, 255),
           kIdPrim = qRgb(255, 255, 0);
const std::map<std::string, std::string> kParameters = {{"BackColor", "0.2 0.4 0.6"},
                                                       {"RingPoints", "90"},
                                                       {"PrimSect", "12"},
                                                       {"PrimSize", "0.15"}};
const char kRecord[] = "7 0 137.5 1 137.5 2 137.5 3\n";

class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GuiApplication::error(), "");
    dir_.writeModel(kRecord, kParameters);
  }

  ModelDir dir_;
  CoutCapture quiet_;
};

TEST_F(ViewerWindow, SetsTheModelUpOnceItsContextExistsBeforeAnyStep) {
  CountingModel m(nullptr);
  Viewer viewer(&m);
  viewer.resize(120, 100);
  EXPECT_EQ(m.initDraws, 0) << "initDraw needs the OpenGL context";

  const QImage first = viewer.picture();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(120, 100));
  EXPECT_EQ(m.initDraws, 1);
  EXPECT_EQ(m.stepsAtInitDraw, 0);
  EXPECT_GE(m.draws, 1) << "draw(Viewer*) did not reach the model's draw()";
  // Nothing analysed yet: the background alone, in initDraw's clear colour.
  EXPECT_EQ(coloursOf(first), std::set<QRgb>{kBack});

  m.step();
  viewer.picture();
  EXPECT_EQ(m.initDraws, 1) << "set up again on a later picture";
}

// The window's colour state is plain: every pixel is the background or exactly a
// palette colour (lighting would shade them), and all four of the picture's colours
// show.
TEST_F(ViewerWindow, DrawsTheLastStepInExactPaletteColours) {
  CountingModel m(nullptr);
  Viewer viewer(&m);
  viewer.resize(300, 300);
  m.step();
  const QImage picture = viewer.picture();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(coloursOf(picture), (std::set<QRgb>{kBack, kRing, kPrim, kP1, kIdPrim}));

  // After the record nothing is analysed, and the picture is the background again.
  for (int i = 0; i < 4; ++i) m.step();
  ASSERT_EQ(m.curPrim, 0);
  EXPECT_EQ(coloursOf(viewer.picture()), std::set<QRgb>{kBack});
}

TEST_F(ViewerWindow, KeysStepRunAndSavePictures) {
  CountingModel m(nullptr);
  Viewer viewer(&m);
  viewer.resize(200, 200);
  viewer.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.draws > 0; }, 10000)) << "the window was never drawn";
  EXPECT_EQ(m.stepsAtInitDraw, 0);

  QTest::keyClick(&viewer, Qt::Key_S);
  EXPECT_EQ(m.steps, 1);
  EXPECT_EQ(m.curPrim, 1);

  QStringList saved;
  QObject::connect(&viewer, &Viewer::pictureSaved, [&](const QString& f) { saved << f; });
  QTest::keyClick(&viewer, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(&viewer, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved[0].toStdString(), dir_.path() + "/snapshot-0001.png");
  EXPECT_EQ(saved[1].toStdString(), dir_.path() + "/snapshot-0002.png");
  EXPECT_EQ(m.steps, 1) << "saving a picture took a step";
  const QImage file(saved[0]);
  EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32), viewer.picture());
  EXPECT_EQ(coloursOf(file).count(kP1), 1u);

  // Return: continuous stepping, each step drawn, until Return again.
  const int drawsBefore = m.draws;
  QTest::keyClick(&viewer, Qt::Key_Return);
  EXPECT_TRUE(viewer.animationIsStarted());
  EXPECT_TRUE(QTest::qWaitFor([&] { return m.steps >= 4 && m.draws >= drawsBefore + 3; }, 10000))
      << m.steps << " steps, " << m.draws - drawsBefore << " draws";
  QTest::keyClick(&viewer, Qt::Key_Return);
  EXPECT_FALSE(viewer.animationIsStarted());
  const int stepsAtStop = m.steps;
  QTest::qWait(300);
  EXPECT_EQ(m.steps, stepsAtStop) << "still stepping after Return";

  // The help lists the keys; S no longer means stereo display.
  const QString keys = viewer.keyboardString();
  EXPECT_TRUE(keys.contains(QStringLiteral("Takes one step of the model")));
  EXPECT_TRUE(keys.contains(QStringLiteral("snapshot-NNNN.png")));
  EXPECT_FALSE(keys.contains(QStringLiteral("stereo"), Qt::CaseInsensitive));
  EXPECT_TRUE(viewer.helpString().contains(QStringLiteral("continuous stepping")));

  QTest::keyClick(&viewer, Qt::Key_Escape);
  EXPECT_FALSE(viewer.isVisible()) << "Escape did not close the window";
  EXPECT_FALSE(dir_.exists(".qglviewer.xml")) << "closing left a viewer state file";
}

TEST_F(ViewerWindow, TheModelsRunAndStopDriveSteppingAndAModelCanBeReplaced) {
  CountingModel m(nullptr);
  Viewer viewer(&m);
  viewer.resize(100, 100);
  viewer.picture();

  m.run();
  EXPECT_TRUE(viewer.animationIsStarted());
  EXPECT_TRUE(QTest::qWaitFor([&] { return m.steps >= 2; }, 10000));
  m.stop();
  EXPECT_FALSE(viewer.animationIsStarted());

  // Another model, with another background: set up at once, as the context exists;
  // the first one is let go.
  dir_.writeModel(kRecord, {{"BackColor", "1 1 1"}});
  auto other = std::make_unique<CountingModel>(nullptr);
  viewer.setModel(other.get());
  EXPECT_EQ(m.finalizeDraws, 1);
  EXPECT_EQ(other->initDraws, 1);
  EXPECT_EQ(other->stepsAtInitDraw, 0);
  EXPECT_EQ(coloursOf(viewer.picture()), std::set<QRgb>{qRgb(255, 255, 255)});
  m.run();
  EXPECT_FALSE(viewer.animationIsStarted()) << "the replaced model still drives the viewer";
  other->run();
  EXPECT_TRUE(viewer.animationIsStarted());
  other->stop();

  // A model deleted while shown is dropped, not drawn.
  other.reset();
  EXPECT_EQ(viewer.model(), nullptr);
  EXPECT_EQ(coloursOf(viewer.picture()), std::set<QRgb>{qRgb(255, 255, 255)});
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new testing_support::GuiApplication);
  return RUN_ALL_TESTS();
}
