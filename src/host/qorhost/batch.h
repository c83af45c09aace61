#pragma once
// Stepping a model headless.

#include "host/model.h"
#include "options.h"

struct BatchResult {
  long long steps = 0;
  long long lines = 0;  // lines the model wrote on standard output
  double seconds = 0;
};

// Steps `model` as the options say (--steps, or until --idle silent steps),
// counting the model's lines on std::cout and showing progress on a terminal.
BatchResult runBatch(Model& model, const Options& options);

// "N steps, N lines written, S s", the summary line's text.
QString describe(const BatchResult& result);
