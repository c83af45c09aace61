#pragma once
// The random permutations of the null model, reproducible from a seed alone.
//
// Each (record, shuffle) pair has a stream of its own, derived from the seed and the
// two indices, so a shuffle's permutation never depends on which thread draws it or
// in which order the pairs are taken. The generator (SplitMix64) and the bounded draw
// (rejection, no modulo bias) are written out here, not taken from the standard
// library, whose distributions differ between implementations.

#include <cstdint>
#include <vector>

namespace study {

class ShuffleRandom {
 public:
  ShuffleRandom(std::uint64_t seed, std::uint64_t record, std::uint64_t shuffle);
  std::uint64_t next();
  // Uniform in 0 .. bound - 1; bound at least 1.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

// A uniformly random permutation of 0 .. n - 1 (Fisher-Yates, from the last place).
std::vector<int> randomPermutation(int n, ShuffleRandom& random);

}  // namespace study
