/*
 * Builds the help text CLI11 asks for: make_help sets the usage, description and footer around one
 * make_option entry for each option that is not positional.
 */
#include "cli/help_format.h"

#include <sstream>

namespace cli {

std::string HelpFormat::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  std::string text = "Usage: " + usage_ + "\n\n" + app->get_description() + "\n\nOptions:\n";
  for (const CLI::Option* option : app->get_options())
    if (!option->get_positional()) text += make_option(option, false);
  if (!app->get_footer().empty()) text += "\n" + app->get_footer() + "\n";
  return text;
}

// "  --name VALUE" and the description from column 21; a name too long for the column
// puts its description on the next line.
std::string HelpFormat::make_option(const CLI::Option* option, bool) const {
  constexpr std::size_t kColumn = 21, kWidth = 80;
  std::string line = "  " + option->get_name(false, true);
  if (option->get_expected_max() > 0) line += " " + option->get_type_name();
  std::string text;
  // A name part of 14 characters is padded with 7 blanks; 20 to 22 characters take a single blank;
  // from 23 on the description starts on its own line.
  if (line.size() + 1 < kColumn) {
    line += std::string(kColumn - line.size(), ' ');
  } else if (line.size() + 1 > kColumn + 2) {
    text = line + "\n";
    line = std::string(kColumn, ' ');
  } else {
    line += ' ';
  }
  std::istringstream words(option->get_description());
  std::string word;
  std::size_t used = line.size();
  bool first = true;
  for (; words >> word; first = false) {
    // The first word is never wrapped, so one wider than the room left runs past the width instead
    // of leaving an empty description line.
    if (!first && used + 1 + word.size() > kWidth) {
      text += line + "\n";
      line = std::string(kColumn, ' ') + word;
    } else {
      line += (first ? "" : " ") + word;
    }
    used = line.size();
  }
  return text + line + "\n";
}

}  // namespace cli
