#include "gui_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "gl_display.h"

namespace testing_support {

namespace {

std::unique_ptr<VirtualDisplay> display;
std::unique_ptr<QApplication> application;
std::string failure = "the test environment was not set up";

}  // namespace

void GuiApplication::SetUp() {
  display = std::make_unique<VirtualDisplay>();
  if (!display->ok()) {
    failure = display->error();
    return;
  }
  // No session bus here: Qt's D-Bus connection would start dbus-launch, and libdbus
  // loses memory when that fails.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  static int argc = 1;
  static char arg0[] = "gui_test";
  static char* argv[] = {arg0, nullptr};
  application = std::make_unique<QApplication>(argc, argv);
  failure.clear();
}

void GuiApplication::TearDown() {
  if (application) keepOpenGLDriverLoaded();
  application.reset();  // before its X server goes
  display.reset();
}

const std::string& GuiApplication::error() { return failure; }

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

std::set<QRgb> coloursOf(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xff000000u);
  return colours;
}

void press(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers mods) {
  QKeyEvent event(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(&widget, &event);
}

}  // namespace testing_support
