#include "output_counter.h"

#include <algorithm>

OutputCounter::OutputCounter(std::ostream& stream)
    : stream_(stream), target_(stream.rdbuf(this)) {}

OutputCounter::~OutputCounter() {
  target_->pubsync();
  stream_.rdbuf(target_);
}

OutputCounter::int_type OutputCounter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (traits_type::to_char_type(c) == '\n') ++lines_;
  return target_->sputc(traits_type::to_char_type(c));
}

std::streamsize OutputCounter::xsputn(const char* s, std::streamsize n) {
  lines_ += std::count(s, s + n, '\n');
  return target_->sputn(s, n);
}

int OutputCounter::sync() { return target_->pubsync(); }
