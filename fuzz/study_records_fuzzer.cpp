// The study's reader of a model directory's records: the bytes are split at the first
// two NUL bytes into "input.txt", "records.csv" and "divergences.csv".
//
// Beside the sanitizers' own checks, a run fails when the records are not numbered in
// file order, a record's line is not after the one before it, or a record's
// divergences are not one fewer than its primordia.

#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_dir.h"
#include "study/measure/study_records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const void* nul = std::memchr(data, 0, size);
  const size_t input = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  fuzzing::writeFile("input.txt", data, input);
  const uint8_t* names = nul ? data + input + 1 : data + size;
  const size_t left = nul ? size - input - 1 : 0;
  const void* second = std::memchr(names, 0, left);
  const size_t named = second ? static_cast<size_t>(static_cast<const uint8_t*>(second) - names) : left;
  fuzzing::writeFile("records.csv", names, named);
  fuzzing::writeFile("divergences.csv", second ? names + named + 1 : names + left,
                     second ? left - named - 1 : 0);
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
    if (records[i].divergences.size() + 1 != records[i].prims.size())
      fuzzing::fail("a record's divergences are not one fewer than its primordia");
  }
  return 0;
}
