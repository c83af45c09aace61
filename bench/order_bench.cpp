// order_bench: the order model's recursions (Viterbi and forward-backward) on records of
// growing length, whose time should grow linearly with the organs; run by hand:
//   build/bin/order_bench
// Google Benchmark's complexity fit prints the coefficient and the RMS of the fit.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "study/order/order_hmm.h"

namespace {

using study::order::OrderModel;

// A spiral with a small regular noise and every 10th pair of organs swapped.
std::vector<double> stem(std::size_t organs) {
  std::vector<double> az(organs);
  for (std::size_t i = 0; i < organs; ++i) az[i] = 137.5 * static_cast<double>(i) + 5 * std::sin(1.3 * i);
  for (std::size_t i = 5; i + 1 < organs; i += 10) std::swap(az[i], az[i + 1]);
  return az;
}

OrderModel model() {
  OrderModel m;
  m.kappa = 10;
  m.blockProb = {0.9, 0.04, 0.01, 0.01, 0.01, 0.03};
  return m;
}

template <typename Recursion>
void BM_Recursion(benchmark::State& state, Recursion recursion) {
  const std::vector<double> az = stem(static_cast<std::size_t>(state.range(0)));
  const OrderModel m = model();
  for (auto _ : state) benchmark::DoNotOptimize(recursion(az, m, 1));
  state.SetComplexityN(state.range(0));
}
// The von Mises overloads.
study::order::OrderPath bestOrder(const std::vector<double>& az, const OrderModel& m, int sign) {
  return study::order::bestOrder(az, m, sign);
}
study::order::OrderPosterior orderPosterior(const std::vector<double>& az, const OrderModel& m,
                                            int sign) {
  return study::order::orderPosterior(az, m, sign);
}
BENCHMARK_CAPTURE(BM_Recursion, BestOrder, &bestOrder)
    ->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_Recursion, OrderPosterior, &orderPosterior)
    ->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
