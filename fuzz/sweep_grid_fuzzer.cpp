// The reader of a sweep's GRID file: the bytes are the grid's text. A grid read is
// checked against its own promises (every axis a list of distinct finite values, the
// integer keys' whole, no more sets than the bound), and its first and last sets are
// made; a refusal must be the reader's one-line error.

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz/fuzz_dir.h"
#include "study/messages.h"
#include "sweep/sweep_grid.h"

namespace {

// Small enough that a grid at the bound is read in well under a second.
constexpr std::size_t kBound = 20000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sweep::SweepGrid grid;
  try {
    grid = sweep::parseSweepGrid(text, "grid.txt", kBound);
  } catch (const study::StudyError& e) {
    const std::string what = e.what();
    if (what.rfind("grid.txt", 0) != 0) fuzzing::fail("a refusal that does not name the file");
    return 0;
  }
  if (grid.axes().empty()) fuzzing::fail("a grid without axes was read");
  if (grid.setCount() == 0 || grid.setCount() > kBound) fuzzing::fail("sets beyond the bound");
  if (grid.shardCount() * grid.setsPerShard() != grid.setCount())
    fuzzing::fail("shards do not divide the sets");
  for (const sweep::SweepAxis& a : grid.axes()) {
    std::set<double> seen;
    for (const double v : a.values) {
      if (!std::isfinite(v)) fuzzing::fail("a value that is not finite");
      if (a.integer && v != std::floor(v)) fuzzing::fail("an integer key with a fraction");
      if (!seen.insert(v).second) fuzzing::fail("a value given twice was kept");
    }
  }
  const sweep::SweepSet base;
  for (const std::size_t id : {std::size_t{1}, grid.setCount()}) {
    if (grid.values(id).size() != grid.axes().size()) fuzzing::fail("a set without its values");
    grid.set(id, base);
  }
  if (grid.shardBetas(base).size() * grid.shardMaxPrims(base).size() != grid.setsPerShard())
    fuzzing::fail("a shard's betas and MaxPrims are not its sets");
  return 0;
}
