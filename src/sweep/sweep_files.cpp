/*
 * Reads a sweep's file whole, with kSweepFileLimit as the bound.
 */
#include "sweep/sweep_files.h"

#include "study/file_reading.h"

namespace sweep {

std::string readWholeFile(const std::string& path) {
  return study::readFileText(path, kSweepFileLimit);
}

}  // namespace sweep
