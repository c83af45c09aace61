/*
 * Sets up in a fixed order, leak check first, then display, then application, and stops at the
 * first obstacle, whose text error() returns. Teardown runs the other way.
 */
#include "support/gui_app.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "support/gl_display.h"
#include "support/leak_check.h"

namespace testing_support {

namespace {

std::unique_ptr<VirtualDisplay> display;
std::unique_ptr<QApplication> application;
// Not empty from the start, so a test asserting error() empty also fails when SetUp() never ran.
std::string failure = "the test environment was not set up";

}  // namespace

void GuiApplication::SetUp() {
  failure = leakCheckObstacle();
  if (!failure.empty()) return;
  display = std::make_unique<VirtualDisplay>();
  if (!display->ok()) {
    failure = display->error();
    return;
  }
  putenv(const_cast<char*>(kNoSessionBus));
  // QApplication keeps references to argc and argv, so they have to outlive this function.
  static int argc = 1;
  static char arg0[] = "gui_test";
  static char* argv[] = {arg0, nullptr};
  application = std::make_unique<QApplication>(argc, argv);
}

void GuiApplication::TearDown() {
  application.reset();  // before its X server goes
  display.reset();
}

const std::string& GuiApplication::error() { return failure; }

}  // namespace testing_support
