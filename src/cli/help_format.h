#pragma once
// The --help text of a program's command line, made from the options CLI11 holds:
//
//   Usage: USAGE
//
//   DESCRIPTION
//
//   Options:
//     --name VALUE       its description, wrapped to 80 columns
//
//   FOOTER
//
// The usage may be several lines; the footer is left out when empty. Used by qorhost
// and by each qorstudy command, so that every --help reads alike.

#include <CLI/CLI.hpp>
#include <string>

namespace cli {

class HelpFormat : public CLI::Formatter {
 public:
  explicit HelpFormat(std::string usage) : usage_(std::move(usage)) {}

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override;
  std::string make_option(const CLI::Option* option, bool) const override;

 private:
  std::string usage_;
};

}  // namespace cli
