/*
 * Hashes seed, record and shuffle into the start of a random stream, and draws unbiased
 * permutations from it.
 */
#include "study/nulls/shuffle_random.h"

#include <numeric>
#include <utility>

namespace study {

namespace {

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

ShuffleRandom::ShuffleRandom(std::uint64_t seed, std::uint64_t record, std::uint64_t shuffle)
    : state_(mix(mix(mix(seed) ^ (record + 0x9e3779b97f4a7c15ULL)) ^ shuffle)) {}

std::uint64_t ShuffleRandom::next() {
  state_ += 0x9e3779b97f4a7c15ULL;
  return mix(state_);
}

// A bound of 0 would divide by zero. For bound 2 the top two values are redrawn, leaving equally
// many even and odd draws.
std::uint64_t ShuffleRandom::below(std::uint64_t bound) {
  // The largest multiple of bound that fits: draws at or above it are thrown back.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  std::uint64_t r;
  do r = next();
  while (r >= limit);
  return r % bound;
}

std::vector<int> randomPermutation(int n, ShuffleRandom& random) {
  std::vector<int> p(n > 0 ? n : 0);
  std::iota(p.begin(), p.end(), 0);
  // The draw includes i itself, so an element may stay put; leaving it out would make some
  // permutations impossible.
  for (int i = n - 1; i > 0; --i) std::swap(p[i], p[random.below(i + 1)]);
  return p;
}

}  // namespace study
