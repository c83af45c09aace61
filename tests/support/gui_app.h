#pragma once
// A QApplication on an X display for the whole of a test program that draws with the
// viewer in its own process.

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Register once per program (::testing::AddGlobalTestEnvironment): starts the display
// (a private Xvfb when DISPLAY is not set) and the application before the first test,
// and ends both after the last.
class GuiApplication : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  // Empty when the application runs and its leak check can be trusted (leak_check.h);
  // otherwise why not. Tests assert it empty.
  static const std::string& error();
};

}  // namespace testing_support
