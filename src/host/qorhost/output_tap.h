#pragma once
// What a model writes on std::cout, watched on its way out: the last analysis line is
// kept for the window's overlay, and a replayed step's lines can be held back.
//
// An analysis line has seven comma-separated fields: record id, primordium, acting
// primordia, least, greatest and actual inhibition, and actual / least.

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

  // While muted every byte is taken and dropped (and still watched); otherwise every
  // byte passes on unchanged.
  void setMuted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }

  // The last whole analysis line seen, without its line end; empty when none.
  const std::string& lastAnalysis() const { return lastAnalysis_; }
  // Analysis lines seen so far.
  long long analysisLines() const { return analysisLines_; }
  // Forgets what was seen (a new model starts from nothing).
  void forget();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void watch(const char* s, std::streamsize n);

  std::ostream& stream_;
  std::streambuf* target_;
  bool muted_ = false;
  std::string line_;  // the line being written; of a very long one only the start
  bool lineTooLong_ = false;
  std::string lastAnalysis_;
  long long analysisLines_ = 0;
};

// True when `line` (no line end) has the form of an analysis line.
bool isAnalysisLine(const std::string& line);
