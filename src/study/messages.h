#pragma once
// How the study's parts report. Input that cannot be used is refused by throwing
// StudyError with one message that says what and where (file, line, plant); anything
// done to the data that the user should know of (a split, a dropped row) is said
// through a Notes sink, one line per call, which the program writes on standard error.

#include <functional>
#include <stdexcept>
#include <string>

namespace study {

struct StudyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Notes = std::function<void(const std::string& line)>;

}  // namespace study
