// qorhost's one tap on the model's standard output: every byte passed on or (muted)
// dropped, every line counted either way, and a standard output that fails reported
// once, without ever putting the model's stream in a failed state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "support/model_dir.h"
#include "host/qorhost/output_tap.h"

using testing_support::ErrCapture;

namespace {

// Takes `room` bytes, then refuses every write with ENOSPC, as a full disk does.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  std::string taken;
  int syncs = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::streamsize fits = std::min<std::streamsize>(n, room_ - taken.size());
    taken.append(s, fits);
    if (fits < n) errno = ENOSPC;
    return fits;
  }
  int_type overflow(int_type c) override {
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override {
    ++syncs;
    return 0;
  }

 private:
  std::size_t room_;
};

struct TapCase {
  const char* name;
  std::size_t room;   // bytes standard output takes
  bool muted;         // the second half is written muted
  std::string taken;  // what reached standard output
  std::string error;  // what util::err got
};

// Four lines of 14 bytes each: two, then two more (muted or not), flushed after each.
const std::string kLine = "1,1,1,1,1,1,1\n";

const TapCase kTaps[] = {
    {"EverythingPassesOn", 1000, false, kLine + kLine + kLine + kLine, ""},
    {"MutedLinesAreDropped", 1000, true, kLine + kLine, ""},
    {"AFullDiskIsReportedOnce", 20, false, (kLine + kLine).substr(0, 20),
     "qorhost: cannot write to standard output: No space left on device; the model's lines "
     "from line 2 on are lost\n"},
    {"MutedLinesNeverReachAFullDisk", 28, true, kLine + kLine, ""},
    {"AFullDiskAfterWholeLines", 42, false, kLine + kLine + kLine,
     "qorhost: cannot write to standard output: No space left on device; the model's lines "
     "from line 4 on are lost\n"},
};

class Tap : public ::testing::TestWithParam<TapCase> {};

TEST_P(Tap, CountsEveryLineAndReportsAFailureOnce) {
  const TapCase& c = GetParam();
  FullDisk disk(c.room);
  std::ostream stream(&disk);
  ErrCapture err;
  int hooks = 0;
  {
    OutputTap tap(stream);
    tap.beforeOutput([&hooks] { ++hooks; });
    stream << kLine << std::flush << kLine << std::flush;
    tap.setMuted(c.muted);
    stream << kLine << std::flush;
    for (char ch : kLine) stream.put(ch);
    stream.flush();
    EXPECT_TRUE(stream.good()) << "the model's stream never fails";
    EXPECT_EQ(tap.lines(), 4);
    EXPECT_EQ(tap.analysisLines(), 4);
    EXPECT_EQ(tap.failed(), !c.error.empty());
  }
  EXPECT_EQ(disk.taken, c.taken);
  EXPECT_EQ(err.text(), c.error);
  EXPECT_EQ(hooks, c.muted ? 2 : 2 + 1 + static_cast<int>(kLine.size()))
      << "the hook runs before each piece that passes on";
  EXPECT_EQ(stream.rdbuf(), &disk) << "the tap left itself in the stream";
}

INSTANTIATE_TEST_SUITE_P(HostOutputTap, Tap, ::testing::ValuesIn(kTaps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
