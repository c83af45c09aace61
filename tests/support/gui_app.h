#pragma once
// A QApplication on an X display, for test programs that draw with the viewer in
// their own process, and what such tests keep doing with it.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <functional>
#include <set>
#include <string>

namespace testing_support {

// Register once per program (::testing::AddGlobalTestEnvironment): starts the display
// (a private Xvfb when DISPLAY is not set) and the application before the first test,
// and ends both after the last.
class GuiApplication : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  // Empty when the application runs; otherwise why it does not.
  static const std::string& error();
};

// Runs the event loop until `done` holds or `ms` have passed; true when it holds.
bool waitFor(const std::function<bool()>& done, int ms = 10000);

// Every colour in `image`, opaque.
std::set<QRgb> coloursOf(const QImage& image);

// Delivers a key press to `widget` as the window system would.
void press(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

}  // namespace testing_support
