/*
 * Converts doubles to text and back, and quotes text for CSV. Apart from NaN, what numberText
 * writes parseNumber reads back to the same value. NaN becomes an empty string, which parseNumber
 * reports as no value.
 */
#include "study/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace study {

std::string numberText(double v) {
  if (std::isnan(v)) return {};
  char buffer[32];
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string csvField(std::string_view v) {
  const bool quote = v.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!v.empty() && (v.front() == ' ' || v.back() == ' '));
  if (!quote) return std::string(v);
  std::string out = "\"";
  for (const char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::optional<double> parseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  // std::from_chars takes no leading plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing text, as in "1.5x", or a value out of range gives nothing.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace study
