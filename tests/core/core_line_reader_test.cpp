// The input's lines as the core's LineReader takes them: the lines and the stream's
// state after every call are those of std::getline for every input within its bounds,
// since the step cycle ends on the end-of-input flag; and a read error is returned
// with its reason, the stream left at its end.

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <system_error>

#include "core/line_reader.h"

namespace {

struct StreamCase {
  const char* name;
  std::string input;
  bool failedBefore = false;  // the stream is failed before the first read
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const StreamCase kStreams[] = {
    {"Empty", ""},
    {"OneLineWithoutNewline", "7 0 137.5 1"},
    {"OneLine", "7 0 137.5 1\n"},
    {"EmptyLines", "\n\n\n"},
    {"LastLineWithoutNewline", "7 0\n8 0"},
    {"Crlf", "7 0\r\n8 0\r\n"},
    {"NulBytes", std::string("7\0 0\n\0\0\n", 8)},
    {"FailedStream", "7 0\n", true},
    // The reader takes lines in pieces of 64 KiB.
    {"LinesLongerThanAPiece", std::string(200000, '7') + "\n" + std::string(70000, '8')},
    {"NewlineJustPastAPiece", std::string(65535, '7') + "\n" + std::string(65536, '8') + "\n"},
};

class LineReaderAsGetline : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LineReaderAsGetline, SameLinesAndStates) {
  const StreamCase& c = GetParam();
  std::istringstream plain(c.input), bounded(c.input);
  if (c.failedBefore) {
    plain.setstate(std::ios::failbit);
    bounded.setstate(std::ios::failbit);
  }
  core::LineReader reader;
  for (int call = 1; call <= 6; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    std::string expected, line = "left over";
    std::getline(plain, expected);
    const core::LineReader::Result r = reader.next(bounded, line);
    EXPECT_EQ(r.status, core::LineReader::Status::Line);
    EXPECT_EQ(r.number, call);
    EXPECT_FALSE(r.carriageReturns);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(bounded.rdstate(), plain.rdstate());
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, LineReaderAsGetline, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// A buffer whose reads fail as a file's do on EIO: the file buffer throws, and a
// stream would swallow it and look failed, not ended.
struct FailingBuffer : std::streambuf {
  int_type underflow() override {
    throw std::ios_base::failure("read", std::error_code(EIO, std::generic_category()));
  }
};

TEST(LineReader, ReadErrorIsReturnedAndEndsTheStream) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  core::LineReader reader;
  std::string line;
  const core::LineReader::Result r = reader.next(in, line);
  EXPECT_EQ(r.status, core::LineReader::Status::ReadError);
  EXPECT_EQ(r.error, "Input/output error");
  EXPECT_EQ(r.number, 1);
  EXPECT_TRUE(in.eof());
  EXPECT_TRUE(in.bad());
}

TEST(LineReader, CarriageReturnsBeforeTheLineEndAreFlagged) {
  std::istringstream in("7 0\r8 0\r\n9 0\r \t\n");
  core::LineReader reader;
  std::string line;
  EXPECT_TRUE(reader.next(in, line).carriageReturns);
  EXPECT_FALSE(reader.next(in, line).carriageReturns);
}

}  // namespace
