// One step's analysis against its floor (a bare pow and sqrt per term) and against the
// literal formulation, on a grid of ring sizes and acting primordia.
//
// The model's output goes into a null buffer (see SilentModel): what is measured is
// the arithmetic, the formatting of the two lines and their flush calls, not I/O.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "core/analysis.h"
#include "bench/grid.h"
#include "support/literal_analysis.h"

namespace {

// Ring points and acting primordia of every benchmark of the grid.
void grid(benchmark::internal::Benchmark* b) {
  for (int ring : bench::kGridRings)
    for (int acting : bench::kGridActing) b->Args({ring, acting});
}

// The terms of one analysis: the ring's and the actual inhibition's.
long long termsOf(const MyModel& m) {
  return static_cast<long long>(m.ringPoints + 1) * (m.lastPrim - m.curPrim);
}

void setTermCounter(benchmark::State& state, long long terms) {
  state.counters["per_term"] = benchmark::Counter(
      static_cast<double>(terms), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

void BM_Step(benchmark::State& state) {
  bench::WindowModel w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::SilentModel silent(w.model);
  for (auto _ : state) {
    w.model.analyse();
    benchmark::DoNotOptimize(w.model.bestAngle);
  }
  setTermCounter(state, termsOf(w.model));
}
BENCHMARK(BM_Step)->Apply(grid);

// The floor: per term one pow of the analysis's base and one sqrt, over the squared
// distances of the same analysis, summed in the same order.
__attribute__((noinline)) double floorSum(const std::vector<double>& squared, double alpha) {
  double sum = 0;
  for (double q : squared) sum += std::pow(2.71828, -alpha * std::sqrt(q));
  return sum;
}

void BM_Floor(benchmark::State& state) {
  bench::WindowModel w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::vector<double> sq = bench::squaredDistances(w.model);
  for (auto _ : state) benchmark::DoNotOptimize(floorSum(sq, w.model.alpha));
  setTermCounter(state, static_cast<long long>(sq.size()));
}
BENCHMARK(BM_Floor)->Apply(grid);

// The step and the floor in turns of about 50 microseconds each, so that both see the
// machine in the same state: the median over the turns of the ratio of their times.
// The separate benchmarks above are as fast, but on a shared machine their ratio
// wanders by several per cent from run to run; this one hardly does.
void BM_StepOverFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  bench::WindowModel w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::SilentModel silent(w.model);
  const std::vector<double> sq = bench::squaredDistances(w.model);
  const int turn = std::max<long long>(1, 50000 / (20 * static_cast<long long>(sq.size())));
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < turn; ++i) w.model.analyse();
    const auto middle = Clock::now();
    for (int i = 0; i < turn; ++i) benchmark::DoNotOptimize(floorSum(sq, w.model.alpha));
    const auto end = Clock::now();
    ratios.push_back(std::chrono::duration<double>(middle - start).count() /
                     std::chrono::duration<double>(end - middle).count());
  }
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["step_over_floor"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_StepOverFloor)->Apply(grid);

// The analysis core alone on the step's window, without and with the ring's sums
// handed out: what the handout costs (one store per ring point).
void coreAnalysis(benchmark::State& state, bool withSums) {
  bench::WindowModel w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const MyModel& m = w.model;
  std::vector<core::Primordium> window;
  for (int i = m.curPrim; i <= m.lastPrim; ++i)
    window.push_back({m.prims[i]->age, m.prims[i]->angle});
  const core::AnalysisParameters p{m.distance, m.alpha, m.beta, m.ringPoints};
  std::vector<double> sums(m.ringPoints);
  core::Analyser analyser;
  const int size = static_cast<int>(window.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        analyser.analyse(window.data(), size, p, nullptr, withSums ? sums.data() : nullptr));
  setTermCounter(state, termsOf(m));
}

void BM_CoreAnalysis(benchmark::State& state) { coreAnalysis(state, false); }
BENCHMARK(BM_CoreAnalysis)->Apply(grid);

void BM_CoreRingSums(benchmark::State& state) { coreAnalysis(state, true); }
BENCHMARK(BM_CoreRingSums)->Apply(grid);

// The literal formulation: both pow calls in every term, the cosine and sine of every
// ring point and the position of every acting primordium evaluated in place.
void literal(benchmark::State& state, testing_support::Positions positions) {
  bench::WindowModel w(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bench::SilentModel silent(w.model);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        testing_support::literalAnalysis(w.model, silent.csv(), silent.out(), positions));
  }
  setTermCounter(state, termsOf(w.model));
}

void BM_Literal(benchmark::State& state) {
  literal(state, testing_support::Positions::Recomputed);
}
BENCHMARK(BM_Literal)->Apply(grid);

// The same with the positions that placement wrote read back in each term instead.
void BM_LiteralPlaced(benchmark::State& state) {
  literal(state, testing_support::Positions::Placed);
}
BENCHMARK(BM_LiteralPlaced)->Apply(grid);

}  // namespace
