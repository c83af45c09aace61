// model_bench: the model's benchmarks, then the ratios their goals are stated in.

#include <benchmark/benchmark.h>

#include "bench/ratio_report.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReport report(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  return 0;
}
