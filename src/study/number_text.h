#pragma once
// Numbers and fields as the study's CSV files write them: doubles in their shortest
// text that reads back as the same double, a value that is not a number as an empty
// field (a missing value to every CSV reader), and text fields quoted when needed.

#include <optional>
#include <string>
#include <string_view>

namespace study {

// Shortest round-trip text of v ("0.1", "1e+101", "inf", "-inf"); empty for a NaN.
std::string numberText(double v);

// v as a field of a comma-separated line: quoted, with quotes doubled, when it holds a
// comma, a quote, a line break or blanks at either end.
std::string csvField(std::string_view v);

// The whole of `text` as a decimal number in the C locale (blanks around allowed), or
// nothing. Accepts what std::from_chars accepts plus a leading '+'.
std::optional<double> parseNumber(std::string_view text);

}  // namespace study
