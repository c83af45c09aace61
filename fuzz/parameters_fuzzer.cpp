// The parameter file reader: the bytes are "view.v", read at every verbosity level
// with each reader the model uses (text, integer, real and the three-number vector)
// on each of the model's keys. The model itself is not built on these files: they
// could name any file for it to empty and write.
//
// Beside the sanitizers' own checks, a run fails when extractValues reports a value
// without listing one, which the vector reader counts on.

#include <QStringList>
#include <cstdint>
#include <string>

#include "core/parameter_keys.h"
#include "fuzz/fuzz_dir.h"
#include "host/parms.h"
#include "host/vector.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::writeFile("view.v", data, size);
  for (int level = 0; level <= 2; ++level) {
    util::Parms parms("view.v", level);
    for (const core::ParameterKey& k : core::kParameterKeys) {
      const char* key = k.name;
      std::string text;
      int integer = 0;
      double real = 0;
      util::Vector<3, double> vector;
      parms("Main", key, text);
      parms("Main", key, integer);
      parms("Main", key, real);
      parms("Main", key, vector);
      QStringList values;
      if (parms.extractValues("Main", key, values) && values.isEmpty())
        fuzzing::fail("extractValues found a key but listed no value");
    }
  }
  return 0;
}
