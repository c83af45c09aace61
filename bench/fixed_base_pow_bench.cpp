// pow(2.71828, y) per term: the C library's scalar pow, each vector form, and the form
// this process chose (core/fixed_base_pow.h), on blocks of 64 exponents of the kind a
// ring analysis raises (-alpha times distances of 1 to 20 ring radii).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/fixed_base_pow.h"

namespace {

std::vector<double> ringExponents() {
  std::vector<double> y(64);
  for (int i = 0; i < 64; ++i) y[i] = -1.7 * (1.0 + 19.0 * i / 63.0);
  return y;
}

template <typename Form>
void raise(benchmark::State& state, Form form) {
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

void raiseIn(benchmark::State& state, core::PowForm form) {
  if (!core::powFormSupported(form)) {
    state.SkipWithError((std::string("the processor lacks the ") + core::powFormName(form) +
                         " form's instructions").c_str());
    return;
  }
  raise(state, [form](const double* y, double* out, int n) { core::decayPowIn(form, y, out, n); });
}

void BM_DecayPowScalar(benchmark::State& state) { raiseIn(state, core::PowForm::scalar); }
BENCHMARK(BM_DecayPowScalar);

void BM_DecayPowAvx2(benchmark::State& state) { raiseIn(state, core::PowForm::avx2); }
BENCHMARK(BM_DecayPowAvx2);

void BM_DecayPowAvx512(benchmark::State& state) { raiseIn(state, core::PowForm::avx512); }
BENCHMARK(BM_DecayPowAvx512);

void BM_DecayPowChosen(benchmark::State& state) { raise(state, core::decayPow); }
BENCHMARK(BM_DecayPowChosen);

}  // namespace
