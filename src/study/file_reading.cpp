/*
 * Turns the failures of bounded file reading into StudyError with the path in front; a stream is
 * checked when it is opened and again by finish() after the reading.
 */
#include "study/file_reading.h"

#include "study/messages.h"

namespace study {

std::string readFileText(const std::string& path, std::uint64_t limit) {
  core::FileBytes read = core::readBoundedFile(path, limit);
  if (!read) throw StudyError(path + ": " + read.problem());
  return std::move(read.bytes);
}

InputFile::InputFile(const std::string& path, std::uint64_t limit) : path_(path), in_(path, limit) {
  if (const core::FileCheck c = in_.check(); !c) throw StudyError(path + ": " + c.problem());
}

void InputFile::finish() const {
  if (const core::FileCheck c = in_.check(); !c) throw StudyError(path_ + ": " + c.problem());
}

}  // namespace study
