// The figures' PNG encoder: what a reader decodes is the image, pixel for pixel, at
// its resolution.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <random>
#include <string>

#include "study/plot/plot_file.h"
#include "study/plot/png_bytes.h"

namespace {

// Round-trips drawn images through study::pngBytes and Qt's PNG reader, expecting the same pixels
// and resolution back. Each table case goes through drawn(), whose resolution the round-trip test
// repeats as literals, so the two must change together. Separate tests cover a null image and the
// encoded size of the figure-like one.
struct PngCase {
  const char* name;
  int width, height;
  QImage::Format format;
  bool noise;  // every pixel drawn at random, else a figure-like drawing
};

const PngCase kCases[] = {
    {"FigureLike", 640, 480, QImage::Format_RGB32, false},
    {"NoiseInEveryChannel", 97, 61, QImage::Format_RGB32, true},
    {"OnePixel", 1, 1, QImage::Format_RGB32, true},
    {"OneRowWide", 3001, 1, QImage::Format_RGB32, true},
    {"OpaqueArgbConverted", 50, 40, QImage::Format_ARGB32, true},
};

// The figure-like branch uses fixed coordinates reaching x 520 and y 320 (the ellipse's far
// edges), so a much smaller case would clip it.
QImage drawn(const PngCase& c) {
  QImage image(c.width, c.height, c.format);
  // The axes differ, about 144 and 100 dpi (5669 x 0.0254 = 144), so swapping them fails the test.
  image.setDotsPerMeterX(5669);
  image.setDotsPerMeterY(3937);
  if (c.noise) {
    std::mt19937 random(7);
    // Alpha is always 255, so converting the ARGB case to RGB32 loses nothing.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) image.setPixel(x, y, 0xff000000u | (random() & 0xffffffu));
    return image;
  }
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(40, 40, 200, 100, QColor(68, 1, 84));
  p.setPen(QPen(Qt::black, 2.5));
  p.drawEllipse(QPointF(400, 240), 120, 80);
  p.drawText(60, 300, "median share below 0.214");
  return image;
}

class PngBytes : public ::testing::TestWithParam<PngCase> {
 protected:
  // Drawing text with QPainter needs a QGuiApplication, so it must exist before the first case.
  static void SetUpTestSuite() { study::ensureGuiApplication(); }
};

TEST_P(PngBytes, DecodesToTheSamePixelsAndResolution) {
  const QImage image = drawn(GetParam());
  const QByteArray bytes = study::pngBytes(image);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
  QImage back;
  ASSERT_TRUE(back.loadFromData(bytes, "PNG"));
  ASSERT_EQ(back.size(), image.size());
  // QImage equality also compares formats, hence one common format for both sides.
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(back.dotsPerMeterX(), 5669);
  EXPECT_EQ(back.dotsPerMeterY(), 3937);
}

INSTANTIATE_TEST_SUITE_P(Study, PngBytes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngBytesFaults, NoImageGivesNoBytes) {
  study::ensureGuiApplication();
  EXPECT_TRUE(study::pngBytes(QImage()).isEmpty());
}

// A figure-like image is kept small: flat areas cost next to nothing.
TEST(PngBytesFaults, FlatFiguresStaySmall) {
  study::ensureGuiApplication();
  // Picked by position: the figure-like case must stay first in the table.
  const QImage image = drawn(kCases[0]);
  // In memory the pixels take 640 x 480 x 4 = 1,228,800 bytes, about thirty times this limit.
  EXPECT_LT(study::pngBytes(image).size(), 40000);
}

}  // namespace
