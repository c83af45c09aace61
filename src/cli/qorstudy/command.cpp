/*
 * Turns a command's declared options into a parser, a help text and an exit status. The builder
 * methods store what is declared; run() has read() sort the arguments and pass them to CLI11 in
 * one normal form, then applies the positional count, ranges, dependencies and checks to the
 * resulting CommandLine before the body sees it. help() and read() build their CLI11 app from the
 * same declarations, so the help shows the options that are accepted. Refusals travel as
 * exceptions up to run(), which turns them into a message and a status.
 */
#include "cli/qorstudy/command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <memory>

#include "cli/help_format.h"
#include "core/shown_text.h"

namespace study {

namespace {

// The option an argument names: "--name=value" gives "--name", a single-dash option
// is its whole text; a positional argument gives "".
std::string optionName(const std::string& arg, std::string& inlineValue, bool& hasInline) {
  hasInline = false;
  // A lone "-" and a bare "--" count as positional arguments here, while "-5" counts as an option
  // name.
  if (arg.size() < 2 || arg[0] != '-' || arg == "--") return "";
  const auto eq = arg.find('=');
  // Only a double-dash option is split, and at its first '=': "--set=alpha=2" gives "--set" and
  // "alpha=2", while "-o=x" stays whole and is looked up as a name.
  if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    inlineValue = arg.substr(eq + 1);
    hasInline = true;
    return arg.substr(0, eq);
  }
  return arg;
}

bool isHelp(const std::string& name) { return name == "--help" || name == "-h"; }

// Converts the whole text or throws CommandLineError; from_chars takes a minus sign but no leading
// blank or '+'.
long long wholeNumber(const std::string& name, const std::string& text, long long least,
                      long long most) {
  const std::string shown = core::bare(text);
  const auto range = [&] {
    // LLONG_MAX stands for no upper limit, so the message then names only the lower one.
    return most == LLONG_MAX ? "at least " + std::to_string(least)
                             : "from " + std::to_string(least) + " to " + std::to_string(most);
  };
  long long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  const bool digits = !text.empty() && r.ptr == text.data() + text.size();
  // On overflow from_chars still moves past the digits, so twenty nines are "out of range", while
  // the same digits followed by "x" fall through to "not a whole number".
  if (r.ec == std::errc::result_out_of_range && digits)
    throw CommandLineError(name + " " + shown + ": out of range; " + range());
  if (r.ec != std::errc() || !digits) throw CommandLineError(name + " " + shown + ": not a whole number");
  if (v < least || v > most) throw CommandLineError(name + " " + shown + ": " + range());
  return v;
}

}  // namespace

std::string CommandLine::value(const std::string& name, const std::string& otherwise) const {
  const auto it = options_.find(name);
  // back() is valid because read() stores an option only when its count is above zero.
  return it == options_.end() ? otherwise : it->second.back();
}

std::vector<std::string> CommandLine::values(const std::string& name) const {
  const auto it = options_.find(name);
  return it == options_.end() ? std::vector<std::string>{} : it->second;
}

long long CommandLine::integer(const std::string& name, long long otherwise) const {
  return has(name) ? wholeNumber(name, value(name), LLONG_MIN, LLONG_MAX) : otherwise;
}

long long CommandLine::integer(const std::string& name, long long otherwise, long long least,
                               long long most) const {
  return has(name) ? wholeNumber(name, value(name), least, most) : otherwise;
}

std::size_t CommandLine::choice(const std::string& name, const std::vector<std::string>& choices,
                                const std::string& why) const {
  // `choices` must not be empty: front() is evaluated even when the option is given.
  const std::string given = value(name, choices.front());
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (given == choices[i]) return i;
  throw CommandLineError(name + " " + given + ": " + why);
}

Notes notesToStderr() {
  return [](const std::string& line) { std::cerr << line << "\n"; };
}

Command::Command(std::string name, std::string usage, std::string description)
    : name_(std::move(name)), usage_(std::move(usage)), description_(std::move(description)) {}

Command& Command::value(const std::string& name, const std::string& valueName,
                        const std::string& description, bool repeatable) {
  Option o;
  o.name = name;
  o.valueName = valueName;
  o.description = description;
  o.takesValue = true;
  o.repeatable = repeatable;
  options_.push_back(o);
  return *this;
}

Command& Command::integer(const std::string& name, const std::string& valueName,
                          const std::string& description, long long least, long long most) {
  // value() appends the option, so back() below is the one just declared; the range has to be set
  // after this call.
  value(name, valueName, description);
  options_.back().whole = true;
  options_.back().least = least;
  options_.back().most = most;
  return *this;
}

// takesValue stays false, which makes read() refuse "--name=value" and app() declare a CLI11 flag.
Command& Command::flag(const std::string& name, const std::string& description) {
  Option o;
  o.name = name;
  o.description = description;
  options_.push_back(o);
  return *this;
}

Command& Command::required(const std::string& name, std::string why) {
  // Stored as an ordinary check, with copies of both strings because the lambda outlives this
  // call.
  return check([name, why = std::move(why)](const CommandLine& cl) {
    if (!cl.has(name)) throw CommandLineError(why);
  });
}

Command& Command::needs(const std::string& name, std::vector<std::string> others, std::string why) {
  needs_.push_back({name, std::move(others), std::move(why)});
  return *this;
}

Command& Command::positionals(std::size_t least, std::size_t most, std::string why) {
  leastPositionals_ = least;
  mostPositionals_ = most;
  positionalsWhy_ = std::move(why);
  return *this;
}

Command& Command::footer(std::string text) {
  footer_ = std::move(text);
  return *this;
}

Command& Command::check(std::function<void(const CommandLine&)> check) {
  checks_.push_back(std::move(check));
  return *this;
}

// The pointer leads into options_ and holds only until another option is declared; null means an
// unknown name.
const Command::Option* Command::find(const std::string& name) const {
  for (const Option& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

// The declaration as CLI11 holds it: the options in their order, then --help, and the
// positional arguments into `rest`.
std::unique_ptr<CLI::App> Command::app(std::vector<std::string>& rest) const {
  // CLI11 keeps a reference to `rest`, so the caller's vector must outlive the returned app's
  // parsing.
  auto app = std::make_unique<CLI::App>(description_, "qorstudy " + name_);
  // Removes CLI11's own help flag, which would end parsing with an exception; --help is added
  // below as a plain flag that run() acts on.
  app->set_help_flag();
  app->footer(footer_);
  app->formatter(std::make_shared<cli::HelpFormat>(usage_));
  for (const Option& o : options_) {
    if (o.takesValue)
      app->add_option(o.name, o.description)
          ->type_name(o.valueName)
          ->expected(1)
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    else
      app->add_flag(o.name, o.description);
  }
  app->add_flag("--help", "this text");
  app->add_option("arguments", rest)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  return app;
}

std::string Command::help() const {
  std::vector<std::string> rest;
  return app(rest)->help();
}

CommandLine Command::read(const std::vector<std::string>& args) const {
  // Our own reading of the names first, so that the messages are ours and a value that
  // looks like an option ("--set -x") stays a value; CLI11 then gets each option as
  // "--name=value" and the positional arguments after "--".
  std::vector<std::string> given, positional;
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string inlineValue;
    bool hasInline = false;
    const std::string name = optionName(args[i], inlineValue, hasInline);
    if (name.empty()) {
      positional.push_back(args[i]);
      continue;
    }
    const Option* o = find(name);
    // --help is not among options_, so it has to be recognised before the unknown-option test; -h
    // is passed on as --help.
    if (isHelp(name) || (o && !o->takesValue)) {
      if (hasInline) throw CommandLineError(core::bare(name) + " takes no value");
      given.push_back(isHelp(name) ? "--help" : name);
      continue;
    }
    if (!o) throw CommandLineError("unknown option " + core::bare(name) + " (see --help)");
    if (!hasInline) {
      if (i + 1 >= args.size()) throw CommandLineError(name + " needs a value");
      inlineValue = args[++i];
    }
    // The count is read before it grows: 0 lets the first occurrence through, 1 refuses the second
    // unless the option is repeatable. Flags have left the loop body by now and may repeat.
    if (seen[name]++ && !o->repeatable) throw CommandLineError(name + " is given twice");
    // An empty value goes as an argument of its own, since "--name=" would carry nothing after the
    // '='.
    if (inlineValue.empty()) {
      given.push_back(name);
      given.emplace_back();
    } else {
      // A single-dash option is joined without '=': "-o" and "out.csv" become "-oout.csv".
      given.push_back(name.rfind("--", 0) == 0 ? name + "=" + inlineValue : name + inlineValue);
    }
  }

  std::vector<std::string> rest;
  const std::unique_ptr<CLI::App> parser = app(rest);
  given.push_back("--");
  given.insert(given.end(), positional.begin(), positional.end());
  // CLI11's parse() of a vector takes the arguments from the back, so they are handed over in
  // reverse.
  std::vector<std::string> reversed(given.rbegin(), given.rend());
  try {
    parser->parse(reversed);
  } catch (const CLI::ParseError& e) {
    // CLI11's errors are not StudyErrors and would pass through run()'s handlers unless converted.
    throw CommandLineError(e.what());
  }

  CommandLine cl;
  for (const CLI::Option* option : parser->get_options()) {
    if (option->get_positional() || option->count() == 0) continue;
    const std::string name = option->get_name();
    // A flag expects no value, so it is stored as one empty string per occurrence, which is enough
    // for has().
    if (option->get_expected_max() > 0)
      cl.options_[name] = option->results();
    else
      cl.options_[name].assign(option->count(), "");
  }
  cl.positional_ = rest;
  return cl;
}

int Command::run(const std::vector<std::string>& args,
                 const std::function<int(const CommandLine&)>& body) const {
  CommandLine cl;
  try {
    cl = read(args);
    // Tested before the positional count and the checks, so --help works without a directory; an
    // argument that read() refuses still gives 2.
    if (cl.has("--help")) {
      std::cout << help();
      return 0;
    }
    const std::size_t n = cl.positional().size();
    if (n < leastPositionals_ || n > mostPositionals_) throw CommandLineError(positionalsWhy_);
    // Checked here so that the body can call integer() without a range.
    for (const Option& o : options_)
      if (o.whole && cl.has(o.name)) wholeNumber(o.name, cl.value(o.name), o.least, o.most);
    for (const Need& need : needs_) {
      if (!cl.has(need.name)) continue;
      bool met = false;
      for (const std::string& other : need.others) met = met || cl.has(other);
      if (!met) throw CommandLineError(need.why);
    }
    for (const auto& check : checks_) check(cl);
  } catch (const StudyError& e) {
    std::cerr << "qorstudy " << name_ << ": " << e.what() << "\n";
    return 2;
  }
  try {
    return body(cl);
  } catch (const CommandLineError& e) {
    std::cerr << "qorstudy " << name_ << ": " << e.what() << "\n";
    return 2;
  } catch (const StudyError& e) {
    std::cerr << "qorstudy " << name_ << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace study
