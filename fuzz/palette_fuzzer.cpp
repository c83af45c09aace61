// The palette reader: the bytes are "pal.map".
//
// Beside the sanitizers' own checks, a run fails when an index past the table does
// not give the fallback colour.

#include <cstdint>

#include "fuzz/fuzz_dir.h"
#include "host/palette.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::writeFile("pal.map", data, size);
  const util::Palette palette("pal.map");
  if (!(palette.color(util::Palette::kSize) == util::Palette::kFallback))
    fuzzing::fail("an index past the table is not the fallback colour");
  return 0;
}
