/*
 * Makes arbitrary bytes fit for a message. Cutting comes before escaping, so forty unprintable
 * bytes still give 165 characters: four for each, the three dots and the two quotes.
 */
#include "core/shown_text.h"

namespace core {

std::string shortened(std::string_view text) {
  if (text.size() <= kShownBytes) return std::string(text);
  return std::string(text.substr(0, kShownBytes)) + "...";
}

std::string quoted(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string s = "\"";
  for (const char ch : text) {
    // Unsigned, so that byte 0xe9 gives the indexes 14 and 9 below; a negative char would index
    // outside kHex.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    } else {
      s += ch;
    }
  }
  return s + "\"";
}

std::string shown(std::string_view text) { return quoted(shortened(text)); }

std::string bare(std::string_view text) {
  if (text.size() > kShownBytes) return shown(text);
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return shown(text);
  }
  return std::string(text);
}

}  // namespace core
