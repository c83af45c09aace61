#pragma once
// One qorstudy command's command line: its options declared once (with CLI11, which
// also makes its --help from them), the arguments read against them, and the command's
// statuses. A command declares its options, then hands its body to run():
//
//   Command c("measure", "qorstudy measure DIR [options]", "Runs the analysis ...");
//   c.value("-o", "FILE", "the measures go to FILE ...");
//   c.integer("--jobs", "N", "threads ...", 1, kMostJobs);
//   c.positionals(1, 1, "one model directory is needed (see --help)");
//   return c.run(args, [&](const CommandLine& cl) { ...; return 0; });
//
// run() says "qorstudy NAME: WHAT" on standard error and returns 2 for a command line
// it refuses (an unknown option, a missing or repeated value, a value out of its
// declared range, a missing dependency, or a CommandLineError from a check or the
// body), and 1 for a StudyError from the body: what the run could not use.
//
// Arguments are kept as bytes: a path that is not UTF-8 reaches the system as given.

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "study/messages.h"

namespace CLI {
class App;
}

namespace study {

// A command line that is wrong: status 2, where a StudyError gives 1.
struct CommandLineError : StudyError {
  using StudyError::StudyError;
};

// What a command's body reads: the options given, by name ("--jobs", "-o").
class CommandLine {
 public:
  bool has(const std::string& name) const { return options_.count(name) > 0; }
  // The option's (last) value, `otherwise` when it is not given.
  std::string value(const std::string& name, const std::string& otherwise = "") const;
  // Every value of a repeatable option, in the order given.
  std::vector<std::string> values(const std::string& name) const;
  // The option's whole number, `otherwise` when it is not given; its range was checked
  // when the command line was read.
  long long integer(const std::string& name, long long otherwise) const;
  // The same with a range of the caller's (for options declared as text); throws
  // CommandLineError for text that is no whole number or one outside least..most.
  long long integer(const std::string& name, long long otherwise, long long least,
                    long long most = LLONG_MAX) const;
  // The index of the option's value among `choices` (the first when it is not given);
  // throws CommandLineError "NAME VALUE: WHY" for any other value.
  std::size_t choice(const std::string& name, const std::vector<std::string>& choices,
                     const std::string& why) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  friend class Command;
  std::map<std::string, std::vector<std::string>> options_;
  std::vector<std::string> positional_;
};

// The notes of a command's run: each line said on standard error.
Notes notesToStderr();

class Command {
 public:
  // `usage`: what follows "Usage: " in --help (several lines where the command has
  // several forms); `description`: the text before the options.
  Command(std::string name, std::string usage, std::string description);

  // An option that takes a value, once (`repeatable`: any number of times).
  Command& value(const std::string& name, const std::string& valueName,
                 const std::string& description, bool repeatable = false);
  // An option whose value is a whole number in least..most.
  Command& integer(const std::string& name, const std::string& valueName,
                   const std::string& description, long long least, long long most = LLONG_MAX);
  Command& flag(const std::string& name, const std::string& description);
  // `name` must be given; `why` is the message when it is not. Checked in its place
  // among the check()s.
  Command& required(const std::string& name, std::string why);
  // `name`, when given, needs one of `others`; `why` is the message when it has none.
  Command& needs(const std::string& name, std::vector<std::string> others, std::string why);
  // The positional arguments: least to most of them, `why` when there are not.
  Command& positionals(std::size_t least, std::size_t most, std::string why);
  // Text after the options in --help.
  Command& footer(std::string text);
  // A check of the whole command line, after the declared ones; it throws StudyError
  // (status 2) for one it refuses.
  Command& check(std::function<void(const CommandLine&)> check);

  // The command's status: 0 for --help, 2 for a refused command line, 1 for a
  // StudyError from `body`, else what `body` returns.
  int run(const std::vector<std::string>& args,
          const std::function<int(const CommandLine&)>& body) const;

  // The --help text.
  std::string help() const;

 private:
  struct Option {
    std::string name, valueName, description;
    bool takesValue = false, repeatable = false, whole = false;
    long long least = 0, most = LLONG_MAX;
  };
  struct Need {
    std::string name;
    std::vector<std::string> others;
    std::string why;
  };

  const Option* find(const std::string& name) const;
  std::unique_ptr<CLI::App> app(std::vector<std::string>& rest) const;
  CommandLine read(const std::vector<std::string>& args) const;

  std::string name_, usage_, description_, footer_;
  std::vector<Option> options_;
  std::vector<Need> needs_;
  std::size_t leastPositionals_ = 0, mostPositionals_ = SIZE_MAX;
  std::string positionalsWhy_ = "unexpected argument (see --help)";
  std::vector<std::function<void(const CommandLine&)>> checks_;
};

}  // namespace study
