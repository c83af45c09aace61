// The JSON measures reader: the bytes are "p.json".
//
// Beside the sanitizers' own checks, a run fails when a divergence read is not finite
// or a row's place in the text is out of order.

#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_dir.h"
#include "study/messages.h"
#include "study/import/json_measures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::writeFile("p.json", data, size);
  study::PlantSeries plant;
  try {
    plant = study::readJsonMeasures("p.json", "p");
  } catch (const study::StudyError&) {
    return 0;
  }
  for (std::size_t i = 0; i < plant.rows.size(); ++i) {
    const study::DivergenceRow& r = plant.rows[i];
    if (r.divergence && !std::isfinite(*r.divergence)) fuzzing::fail("an angle is not finite");
    if (r.row != static_cast<int>(i) + 1) fuzzing::fail("a row is not numbered by its place");
    if (i > 0 && r.line > 0 && plant.rows[i - 1].line > r.line)
      fuzzing::fail("the angles' lines are out of order");
  }
  return 0;
}
