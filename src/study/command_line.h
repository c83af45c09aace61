#pragma once
// The options of one subcommand: "--name value", "--name=value", flags, and the
// positional arguments, with the messages a person needs when they are wrong.

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace study {

class CommandLine {
 public:
  // `valued`: options that take a value; `flags`: options that take none; `repeated`:
  // the valued ones that may be given more than once. Throws StudyError for an
  // unknown option or a missing value.
  CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valued,
              const std::set<std::string>& flags, const std::set<std::string>& repeated = {});

  bool has(const std::string& name) const;
  std::string value(const std::string& name, const std::string& otherwise = "") const;
  std::vector<std::string> values(const std::string& name) const;
  // The option's whole number, `otherwise` when it is not given; throws StudyError for
  // text that is no whole number and for one outside least..most.
  long long integer(const std::string& name, long long otherwise, long long least,
                    long long most = LLONG_MAX) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::map<std::string, std::vector<std::string>> options_;
  std::vector<std::string> positional_;
};

}  // namespace study
