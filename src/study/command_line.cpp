/*
 * Sorts a subcommand's arguments into named options and positional ones in a single pass, then
 * answers lookups from the result. The constructor does the checking of names and missing values,
 * so the lookups need no check of their own, except integer(), which parses its text when asked.
 * Each option maps to a list of values in the order given.
 */
#include "study/command_line.h"

#include <charconv>

#include "core/shown_text.h"
#include "study/messages.h"

namespace study {

CommandLine::CommandLine(const std::vector<std::string>& args,
                         const std::set<std::string>& valued, const std::set<std::string>& flags,
                         const std::set<std::string>& repeated) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument, "-" and "--" count as positional, and options are still recognised after
    // "--".
    if (a.size() < 2 || a[0] != '-' || a == "--") {
      positional_.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool inline_ = false;
    const auto eq = a.find('=');
    // Names with a single dash are not split, so "-o=x" is looked up whole.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_ = true;
    }
    if (flags.count(name)) {
      if (inline_) throw StudyError(core::bare(name) + " takes no value");
      // The empty entry makes has() true; a flag given twice is accepted.
      options_[name].push_back("");
      continue;
    }
    if (!valued.count(name))
      throw StudyError("unknown option " + core::bare(name) + " (see --help)");
    if (!inline_) {
      if (i + 1 >= args.size()) throw StudyError(name + " needs a value");
      // Taken as it stands even when it starts with a dash, so "--least -5" can pass a negative
      // number.
      value = args[++i];
    }
    if (options_.count(name) && !repeated.count(name))
      throw StudyError(name + " is given twice");
    options_[name].push_back(value);
  }
}

bool CommandLine::has(const std::string& name) const { return options_.count(name) > 0; }

std::string CommandLine::value(const std::string& name, const std::string& otherwise) const {
  const auto it = options_.find(name);
  // The last value wins for a repeated option. A stored list has at least one entry, so back() is
  // valid.
  return it == options_.end() ? otherwise : it->second.back();
}

std::vector<std::string> CommandLine::values(const std::string& name) const {
  const auto it = options_.find(name);
  return it == options_.end() ? std::vector<std::string>{} : it->second;
}

long long CommandLine::integer(const std::string& name, long long otherwise, long long least,
                               long long most) const {
  if (!has(name)) return otherwise;
  const std::string text = value(name);
  const std::string shown = core::bare(text);
  const auto range = [&] {
    return most == LLONG_MAX ? "at least " + std::to_string(least)
                             : "from " + std::to_string(least) + " to " + std::to_string(most);
  };
  long long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must use up the whole text: "12x" stops at the x and is refused.
  const bool digits = !text.empty() && r.ptr == text.data() + text.size();
  // Too many digits alone are out of range; with a letter after them the text is reported as no
  // whole number.
  if (r.ec == std::errc::result_out_of_range && digits)
    throw StudyError(name + " " + shown + ": out of range; " + range());
  if (r.ec != std::errc() || !digits)
    throw StudyError(name + " " + shown + ": not a whole number");
  if (v < least || v > most) throw StudyError(name + " " + shown + ": " + range());
  return v;
}

}  // namespace study
