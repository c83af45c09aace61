#pragma once
// Counts the lines a model writes on std::cout, passing every byte on unchanged.
//
// A standard output that cannot be written (a full disk, a closed descriptor, a pipe
// whose reader left while SIGPIPE is ignored) is reported once on util::err; the
// model's stream is never put in a failed state, so its lines are still counted (a
// step that wrote one is not silent) though they are lost.

#include <functional>
#include <ostream>
#include <streambuf>

class OutputCounter : public std::streambuf {
 public:
  // Puts itself between `stream` (std::cout) and its buffer until destroyed.
  explicit OutputCounter(std::ostream& stream);
  ~OutputCounter() override;
  OutputCounter(const OutputCounter&) = delete;
  OutputCounter& operator=(const OutputCounter&) = delete;

  long long lines() const { return lines_; }
  // True once writing failed (and was reported).
  bool failed() const { return failed_; }
  // Called before the model's bytes pass on (a progress line clears itself there).
  void beforeOutput(std::function<void()> hook) { before_ = std::move(hook); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Reports the failure once; `firstLost` is the first line that did not get out.
  void fail(int error, long long firstLost);

  std::ostream& stream_;
  std::streambuf* target_;
  long long lines_ = 0;
  long long delivered_ = 0;  // lines known to have reached standard output
  bool failed_ = false;
  std::function<void()> before_;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file
// the model opens becomes its standard output; a closed standard output is then
// reported as a write failure at the model's first line. Call it first in main.
void reserveStandardDescriptors();
