#pragma once
// Text as the lines it holds.

#include <string>
#include <vector>

namespace testing_support {

// The lines of `text` without their newlines; a last line without one counts too.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace testing_support
