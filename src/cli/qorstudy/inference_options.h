#pragma once
// What `qorstudy simulate` and `qorstudy fit` read from their command lines alike:
// real-valued options, and the model's parameters (a model directory's view.v, or the
// bundled example's, with the --set overrides).

#include <string>

#include "cli/qorstudy/command.h"
#include "study/measure/study_parameters.h"

namespace study {

// The option's value as a finite number, `otherwise` when it is not given. Throws
// CommandLineError naming the option for text that is not a finite number.
double realOption(const CommandLine& cl, const std::string& name, double otherwise);

// The parameters of `dir`'s view.v, or of the bundled example's when `dir` is empty,
// with the command line's --set overrides.
StudyParameters commandParameters(const CommandLine& cl, const std::string& dir);


}  // namespace study
