// The bounded reader of every file the programs read: what it reads whole and as a
// stream, at, below and past its bound, and what it refuses without blocking.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "core/bounded_file.h"
#include "support/model_dir.h"

namespace fs = std::filesystem;
using testing_support::ModelDir;

namespace {

enum class Kind { File, Directory, Fifo, Device, Missing };

struct BoundCase {
  const char* name;
  Kind kind;
  std::size_t size;     // bytes of a file
  std::uint64_t limit;  // the bound
  core::FileCheck::Outcome outcome;
  const char* problem;  // a part of problem() (or "")
};

const BoundCase kBounds[] = {
    {"Empty", Kind::File, 0, 16, core::FileCheck::Read, ""},
    {"WithinTheBound", Kind::File, 10, 16, core::FileCheck::Read, ""},
    {"AtTheBound", Kind::File, 16, 16, core::FileCheck::Read, ""},
    {"PastTheBound", Kind::File, 17, 16, core::FileCheck::TooLarge,
     "is 17 bytes, more than the limit of 16 bytes"},
    {"PastAMebibyteBound", Kind::File, (1 << 20) + 1, 1 << 20, core::FileCheck::TooLarge,
     "more than the limit of 1 MiB"},
    {"Directory", Kind::Directory, 0, 16, core::FileCheck::NotRegular,
     "is a directory, not a regular file"},
    {"FifoWithoutAWriter", Kind::Fifo, 0, 16, core::FileCheck::NotRegular,
     "is a named pipe (FIFO), not a regular file"},
    {"EndlessDevice", Kind::Device, 0, 16, core::FileCheck::NotRegular,
     "is a character device, not a regular file"},
    {"Missing", Kind::Missing, 0, 16, core::FileCheck::CannotOpen,
     "cannot be opened: No such file or directory"},
};

std::string make(const BoundCase& c) {
  const std::string path = "f";
  switch (c.kind) {
    case Kind::File: {
      FILE* f = std::fopen(path.c_str(), "wb");
      const std::string bytes(c.size, 'x');
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      return path;
    }
    case Kind::Directory: fs::create_directory(path); return path;
    case Kind::Fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0); return path;
    case Kind::Device: return "/dev/zero";
    case Kind::Missing: return "nothing-here";
  }
  return path;
}

class BoundedFile : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundedFile, ReadWhole) {
  const BoundCase& c = GetParam();
  ModelDir dir;
  const core::FileBytes read = core::readBoundedFile(make(c), c.limit);
  EXPECT_EQ(read.outcome, c.outcome) << read.problem();
  EXPECT_NE(read.problem().find(c.problem), std::string::npos) << read.problem();
  EXPECT_EQ(read.bytes.size(), read ? c.size : 0u);
}

TEST_P(BoundedFile, ReadAsAStream) {
  const BoundCase& c = GetParam();
  ModelDir dir;
  core::BoundedInput in(make(c), c.limit);
  const std::string bytes((std::istreambuf_iterator<char>(in.stream())),
                          std::istreambuf_iterator<char>());
  const core::FileCheck check = in.check();
  EXPECT_EQ(check.outcome, c.outcome) << check.problem();
  if (c.outcome == core::FileCheck::Read) {
    EXPECT_EQ(bytes.size(), c.size);
  }
  // A file past the bound is read up to it at the most.
  EXPECT_LE(bytes.size(), c.limit);
}

INSTANTIATE_TEST_SUITE_P(Core, BoundedFile, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that grows past the bound after it was opened is refused as well.
TEST(BoundedInputStream, AFileThatGrowsPastTheBoundIsRefused) {
  ModelDir dir;
  dir.write("f", std::string(10, 'x'));
  core::BoundedInput in("f", 16);
  dir.write("f", std::string(40, 'x'));  // the same file, now longer
  const std::string bytes((std::istreambuf_iterator<char>(in.stream())),
                          std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), 16u);
  EXPECT_EQ(in.check().outcome, core::FileCheck::TooLarge);
}

}  // namespace
