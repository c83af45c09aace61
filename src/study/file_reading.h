#pragma once
// The files the study program reads, within bounds (core/bounded_file.h: regular files
// only, never blocking) and refused with a StudyError "PATH: what is wrong" otherwise.
// The bounds, one per kind of file:

#include <cstdint>
#include <istream>
#include <string>

#include "core/bounded_file.h"

namespace study {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kParameterFileLimit = 16 * kMiB;  // view.v, pal.map (the host's)
constexpr std::uint64_t kRecordNamesLimit = 256 * kMiB;   // records.csv
constexpr std::uint64_t kJsonLimit = 64 * kMiB;           // one JSON measures file
constexpr std::uint64_t kTableLimit = 4096 * kMiB;        // a long table, read as a stream
// The model's input file is read as a stream of bounded lines (core/line_reader.h), so
// it has no size bound of its own; it must be a regular file all the same.
constexpr std::uint64_t kInputFileLimit = UINT64_MAX;

// The whole of `path`; throws StudyError when it cannot be read.
std::string readFileText(const std::string& path, std::uint64_t limit);

// `path` as a stream; throws StudyError when it cannot be opened. Call finish() after
// the reading: it throws when the file could not be read to its end or went past the
// bound.
class InputFile {
 public:
  InputFile(const std::string& path, std::uint64_t limit);
  std::istream& stream() { return in_.stream(); }
  void finish() const;

 private:
  std::string path_;
  core::BoundedInput in_;
};

}  // namespace study
