// pow(2.71828, y) per term: the C library's scalar pow, the vector form, and the form
// this process chose (core/fixed_base_pow.h), on blocks of 64 exponents of the kind a
// ring analysis raises (-alpha times distances of 1 to 20 ring radii).

#include <benchmark/benchmark.h>

#include <vector>

#include "core/fixed_base_pow.h"

namespace {

std::vector<double> ringExponents() {
  std::vector<double> y(64);
  for (int i = 0; i < 64; ++i) y[i] = -1.7 * (1.0 + 19.0 * i / 63.0);
  return y;
}

void raise(benchmark::State& state, void (*form)(const double*, double*, int)) {
  const std::vector<double> y = ringExponents();
  std::vector<double> out(y.size());
  for (auto _ : state) {
    form(y.data(), out.data(), static_cast<int>(y.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_term"] = benchmark::Counter(
      static_cast<double>(y.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecayPowScalar(benchmark::State& state) { raise(state, core::decayPowScalar); }
BENCHMARK(BM_DecayPowScalar);

void BM_DecayPowVector(benchmark::State& state) {
  if (!core::vectorPowSupported()) {
    state.SkipWithError("the processor lacks AVX2 or FMA");
    return;
  }
  raise(state, core::decayPowVector);
}
BENCHMARK(BM_DecayPowVector);

void BM_DecayPowChosen(benchmark::State& state) { raise(state, core::decayPow); }
BENCHMARK(BM_DecayPowChosen);

}  // namespace
