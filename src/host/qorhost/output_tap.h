#pragma once
// What a model writes on std::cout, on its way out: every byte passes on unchanged
// (unless muted), its lines are counted, and the last analysis line is kept for the
// window's overlay.
//
// A standard output that cannot be written (a full disk, a closed descriptor, a pipe
// whose reader left while SIGPIPE is ignored) is reported once on util::err; the
// model's stream is never put in a failed state, so its lines are still counted (a
// step that wrote one is not silent) and watched, though they are lost.
//
// An analysis line has seven comma-separated fields: record id, primordium, acting
// primordia, least, greatest and actual inhibition, and actual / least.

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

class OutputTap : public std::streambuf {
 public:
  // Puts itself between `stream` and its buffer until destroyed.
  explicit OutputTap(std::ostream& stream);
  ~OutputTap() override;
  OutputTap(const OutputTap&) = delete;
  OutputTap& operator=(const OutputTap&) = delete;

  // Lines the model has written (muted ones too).
  long long lines() const { return lines_; }
  // True once writing failed (and was reported).
  bool failed() const { return failed_; }
  // Called before the model's bytes pass on (a progress line clears itself there).
  void beforeOutput(std::function<void()> hook) { before_ = std::move(hook); }

  // While muted every byte is taken and dropped (and still counted and watched): a
  // replayed step's lines are held back.
  void setMuted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }

  // The last whole analysis line seen, without its line end; empty when none.
  const std::string& lastAnalysis() const { return lastAnalysis_; }
  // Analysis lines seen so far.
  long long analysisLines() const { return analysisLines_; }
  // Forgets the analysis lines seen (a new model starts from nothing).
  void forget();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void watch(const char* s, std::streamsize n);
  // Reports the failure once; `firstLost` is the first line that did not get out.
  void fail(int error, long long firstLost);

  std::ostream& stream_;
  std::streambuf* target_;
  long long lines_ = 0;
  long long delivered_ = 0;  // lines known to have reached standard output
  bool failed_ = false;
  std::function<void()> before_;
  bool muted_ = false;
  std::string line_;  // the line being written; of a very long one only the start
  bool lineTooLong_ = false;
  std::string lastAnalysis_;
  long long analysisLines_ = 0;
};

// True when `line` (no line end) has the form of an analysis line.
bool isAnalysisLine(const std::string& line);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file
// the model opens becomes its standard output; a closed standard output is then
// reported as a write failure at the model's first line. Call it first in main.
void reserveStandardDescriptors();
