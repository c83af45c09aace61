#pragma once
// Stepping a model headless.

#include "host/model.h"
#include "host/qorhost/options.h"

struct BatchResult {
  long long steps = 0;
  long long lines = 0;       // lines the model wrote on standard output
  long long lastOutput = 0;  // the step that wrote the last of them (0: none)
  bool idleEnd = false;      // ended by the idle rule, not by --steps
  bool outputFailed = false; // standard output could not be written (reported)
  int signal = 0;            // a signal that stopped the run early (0: none)
  double seconds = 0;
};

// Steps `model` as the options say (--steps, or until --idle steps in a row in
// which the model wrote no line on std::cout and the process read no byte), counting
// the model's lines and showing progress on a terminal. A signal deferred by
// interrupt.h stops it after the step under way.
BatchResult runBatch(Model& model, const Options& options);

// The summary line's text: "N steps, N lines written, S s", the idle steps after the
// last line apart, and the problems reported (`problems`) when there were any.
QString describe(const BatchResult& result, long long problems);

// Bytes the process has read so far (rchar of /proc/self/io); -1 when unknown.
long long bytesRead();
