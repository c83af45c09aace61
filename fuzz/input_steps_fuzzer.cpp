// The input file and the step cycle: the bytes are the input file, and the model
// steps until it has used the input up, once with ordinary windows and the debug
// lines, once with windows that run past the record's end and over all of it.
//
// Beside the sanitizers' own checks, a run fails when the input is not used up
// within a number of steps bounded by its size, when curPrim and prims disagree on
// whether a record is loaded, or when the CSV file lacks a record of an analysis.

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_dir.h"
#include "model/model.h"

namespace {

const char* const kSettings[] = {
    "DebugLevel: 2\nMinPrims: 1\nMaxPrims: 5\nRingPoints: 8\n",
    "DebugLevel: 0\nMinPrims: -2\nMaxPrims: 2147483647\nRingPoints: 1\n",
};

std::string viewWith(const char* settings) {
  return std::string("[Main]\nInFile: input.txt\nOutFile: out.csv\nZoomRadius: 1.5\n") +
         settings +
         "Distance: 0.5\nBackColor: 0 0 0\nRingColor: 1\nPrimColor: 2\nP1Color: 3\n"
         "PrimSize: 0.05\nPrimSect: 8\nInhibScale: 1\nidPrimColor: 4\nalpha: 1\nbeta: 0.5\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  for (size_t s = 0; s < std::size(kSettings); ++s) {
    const std::string dir = "settings" + std::to_string(s);
    std::filesystem::create_directory(dir);
    fuzzing::writeFile(dir + "/view.v", viewWith(kSettings[s]));
    fuzzing::writeFile(dir + "/pal.map", "1 255 0 0\n2 0 255 0\n3 0 0 255\n4 255 255 0\n");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each line costs at most a quarter of its length plus four steps with MinPrims -2,
  // and the last read one more.
  const long long cap = 8 * static_cast<long long>(size) + 16;
  for (size_t s = 0; s < std::size(kSettings); ++s) {
    std::filesystem::current_path("settings" + std::to_string(s));
    fuzzing::writeFile("input.txt", data, size);
    long long analyses = 0;
    {
      MyModel m(nullptr);
      for (long long steps = 0; !(m.curPrim == 0 && m.inFile.eof()); ++steps) {
        if (steps == cap) fuzzing::fail("the input was not used up");
        m.step();
        if ((m.curPrim == 0) != m.prims.empty()) fuzzing::fail("curPrim and prims disagree");
        // A step that analysed leaves curPrim at 1 or more, any other at 0.
        if (m.curPrim != 0) ++analyses;
      }
    }
    const std::string csv = fuzzing::readFile("out.csv");
    long long lines = 0;
    for (size_t i = 0; i < csv.size(); ++i) {
      if (csv[i] != '\n') continue;
      if (lines > 0 && (i == 0 || csv[i - 1] != ',')) fuzzing::fail("a record lacks its comma");
      ++lines;
    }
    if (lines != analyses + 1 || csv.empty() || csv.back() != '\n')
      fuzzing::fail("the CSV file lacks a result record");
    std::filesystem::current_path("..");
  }
  return 0;
}
