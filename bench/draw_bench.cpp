// draw() of the last analysis against the recording OpenGL stand-in of the tests, on
// the grid of the analysis benchmarks. The profile's sums are taken afresh on every
// call, so its terms (ring points times acting primordia) dominate.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "support/gl_recorder.h"
#include "bench/grid.h"

namespace {

void BM_Draw(benchmark::State& state) {
  const int acting = static_cast<int>(state.range(1));
  bench::WindowModel w(static_cast<int>(state.range(0)), acting);
  w.model.curPrim = 1;  // as the step that analysed primordium 0 left it
  for (auto _ : state) {
    testing_support::clearGlCalls();
    w.model.draw();
    benchmark::DoNotOptimize(testing_support::glCalls().data());
  }
  state.counters["per_term"] = benchmark::Counter(
      static_cast<double>(w.model.ringPoints) * acting,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Draw)->Apply([](benchmark::internal::Benchmark* b) {
  for (int ring : bench::kGridRings)
    for (int acting : bench::kGridActing) b->Args({ring, acting});
});

}  // namespace
