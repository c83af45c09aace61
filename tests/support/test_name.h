#pragma once
// Names for the rows of test tables.

#include <string>

namespace testing_support {

// A row's description as a test name, which may hold letters and digits only: each
// word capitalised and run together, a minus sign spelt out ("'-inf' as an age" gives
// "MinusInfAsAnAge").
std::string testNameOf(const std::string& description);

}  // namespace testing_support
