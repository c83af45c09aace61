#pragma once
// The problems with input lines that the model says on util::err, one line each: the
// first kListed are listed, the rest only counted, and how many were not listed is
// said once, at the end of the input or, when a run stops before it, as the model goes.

#include <string>

class InputProblems {
 public:
  static constexpr int kListed = 20;

  InputProblems() = default;
  ~InputProblems();
  InputProblems(const InputProblems&) = delete;
  InputProblems& operator=(const InputProblems&) = delete;

  // Writes "MyModel: " and `text` as one line, or counts it once kListed are listed.
  void report(const std::string& text);
  // Says how many problems were not listed, if any, once.
  void sayUnlisted();

 private:
  int listed_ = 0;
  long long unlisted_ = 0;
  bool said_ = false;
};
