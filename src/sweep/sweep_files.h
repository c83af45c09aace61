#pragma once
// The files of a sweep's output directory: written whole (study/atomic_file.h) and read
// within a bound (study/file_reading.h).

#include <string>

#include "study/atomic_file.h"

namespace sweep {

using study::AtomicFile;
using study::removeLeftTemporaries;
using study::writeFileAtomically;

// The largest file of a sweep that is read (grid, manifest, shard): 1 GiB.
constexpr unsigned long long kSweepFileLimit = 1ULL << 30;

// The whole of `path`; throws study::StudyError when it cannot be read (not a regular
// file, larger than kSweepFileLimit, a read error).
std::string readWholeFile(const std::string& path);

}  // namespace sweep
