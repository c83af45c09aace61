#pragma once
// The texts of an SVG file's <text> elements, in document order, trimmed: what a
// figure says in words, for the tests of figures.

#include <string>
#include <vector>

namespace testing_support {

// Empty when the file cannot be read; a test failure when it is no well-formed XML.
std::vector<std::string> svgTexts(const std::string& path);

}  // namespace testing_support
