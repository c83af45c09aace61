#pragma once
// Counts the lines a model writes on std::cout, passing every byte on unchanged.

#include <ostream>
#include <streambuf>

class OutputCounter : public std::streambuf {
 public:
  // Puts itself between `stream` and its buffer until destroyed.
  explicit OutputCounter(std::ostream& stream);
  ~OutputCounter() override;
  OutputCounter(const OutputCounter&) = delete;
  OutputCounter& operator=(const OutputCounter&) = delete;

  long long lines() const { return lines_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::ostream& stream_;
  std::streambuf* target_;
  long long lines_ = 0;
};
