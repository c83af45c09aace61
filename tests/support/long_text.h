#pragma once
// A test input that may hold a run of megabytes of one byte, written as a recipe so
// that a table of such inputs costs nothing until a test asks for its text: tables are
// built in every test process (once per row under ctest), the text only in the row's own.

#include <cstddef>
#include <string>
#include <utility>

namespace testing_support {

struct LongText {
  std::string head;
  std::size_t runBytes = 0;  // bytes of `run` between head and tail
  char run = ' ';
  std::string tail;

  LongText() = default;
  LongText(std::string text) : head(std::move(text)) {}  // NOLINT: a plain text
  LongText(const char* text) : head(text) {}              // NOLINT: a plain text
  LongText(std::string before, std::size_t bytes, char byte, std::string after = "")
      : head(std::move(before)), runBytes(bytes), run(byte), tail(std::move(after)) {}

  std::string text() const { return head + std::string(runBytes, run) + tail; }
};

}  // namespace testing_support
