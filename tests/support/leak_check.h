#pragma once
// Whether a sanitizer build's leak check can be trusted in this test run.
//
// In a sanitizer build every program (the test and the qorhost it starts) checks its
// leaks at exit. Through Mesa's OpenGL driver that check is sound only while the
// driver stays loaded to the end, which tests/sanitizers/keep_gl_drivers.cpp, preloaded
// by scripts/ctest-asan.sh, sees to; without it the driver's lifelong blocks would be
// reported as nameless leaks.

#include <string>

namespace testing_support {

// Empty when the leak check can run (always so outside a sanitizer build); otherwise
// what is missing and how to run the tests instead. Tests that draw assert it empty:
//   ASSERT_EQ(leakCheckObstacle(), "");
std::string leakCheckObstacle();

}  // namespace testing_support
