#pragma once
// The host's error stream: text written here goes to standard error.
//
// Every problem the host's libraries and a model report is one line on util::err,
// so the lines written there are the count of problems a run reported (qorhost's
// exit status and summary say it). Write whole lines and flush them (Qt::flush) so
// they reach standard error, and the count, at once. Not thread-safe: write from the
// thread that runs the model.

#include <QTextStream>

namespace util {

extern QTextStream err;

// The lines written to util::err so far in this process (flushes it first).
long long errLines();

}  // namespace util
