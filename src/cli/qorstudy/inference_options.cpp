/*
 * Turns the text of a parsed command line into finite numbers and model parameters, refusing any
 * real option that is not finite.
 */
#include "cli/qorstudy/inference_options.h"

#include <cmath>
#include <fstream>

#include "cli/qorstudy/study_command.h"
#include "study/import/bundled_example.h"
#include "study/messages.h"
#include "study/number_text.h"

namespace study {

double realOption(const CommandLine& cl, const std::string& name, double otherwise) {
  if (!cl.has(name)) return otherwise;
  const std::string text = cl.value(name);
  const std::optional<double> v = parseNumber(text);
  if (!v || !std::isfinite(*v)) throw CommandLineError(name + " " + text + ": not a finite number");
  return *v;
}

StudyParameters commandParameters(const CommandLine& cl, const std::string& dir) {
  const Overrides overrides = commandOverrides(cl);
  // The bundled text has no path, so it is given a name instead; the overrides apply to both
  // sources.
  if (dir.empty()) return parseStudyParameters(bundledParameters(), "the bundled view.v", overrides);
  return readStudyParameters(dir, overrides);
}

}  // namespace study
