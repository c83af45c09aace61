/*
 * Rations lines on util::err with counters that are never reset, so the limit spans the object's
 * whole life.
 */
#include "model/input_problems.h"

#include "host/err.h"

InputProblems::~InputProblems() { sayUnlisted(); }

void InputProblems::report(const std::string& text) {
  if (listed_ >= kListed) {
    ++unlisted_;
    return;
  }
  ++listed_;
  util::err << "MyModel: " << QString::fromStdString(text) << "\n" << Qt::flush;
}

void InputProblems::sayUnlisted() {
  // With nothing unlisted yet, said_ stays false, so a later call can still give the count.
  if (unlisted_ == 0 || said_) return;
  said_ = true;
  util::err << "MyModel: " << unlisted_
            << " more problems with input lines are not listed (only the first " << kListed
            << " are)\n"
            << Qt::flush;
}
