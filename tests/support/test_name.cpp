/*
 * Builds the name in one pass, in which any character that is no letter or digit ends a word.
 */
#include "support/test_name.h"

#include <cctype>

namespace testing_support {

std::string testNameOf(const std::string& description) {
  std::string name;
  bool wordStart = true;
  for (size_t i = 0; i < description.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(description[i]);
    if (std::isalnum(c)) {
      name += wordStart ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      wordStart = false;
    } else {
      // A hyphen is a minus only before a letter or digit and not after one: "-inf" gives
      // MinusInf, "well-known" gives WellKnown.
      if (c == '-' && i + 1 < description.size() &&
          std::isalnum(static_cast<unsigned char>(description[i + 1])) &&
          (i == 0 || !std::isalnum(static_cast<unsigned char>(description[i - 1]))))
        name += "Minus";
      wordStart = true;
    }
  }
  return name;
}

}  // namespace testing_support
