// The study's reader of a model directory's records: the bytes are split at the first
// NUL byte into "input.txt" and "records.csv".
//
// Beside the sanitizers' own checks, a run fails when the records are not numbered in
// file order or a record's line is not after the one before it.

#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_dir.h"
#include "study/study_records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const void* nul = std::memchr(data, 0, size);
  const size_t input = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  fuzzing::writeFile("input.txt", data, input);
  fuzzing::writeFile("records.csv", nul ? data + input + 1 : data + size,
                     nul ? size - input - 1 : 0);
  std::vector<study::StudyRecord> records;
  try {
    records = study::readDirectoryRecords(".", "input.txt", {});
  } catch (const study::StudyError&) {
    return 0;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].index != i) fuzzing::fail("a record is not numbered in file order");
    if (i > 0 && records[i].line <= records[i - 1].line)
      fuzzing::fail("a record's line is not after the one before it");
  }
  return 0;
}
