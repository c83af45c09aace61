// study_bench: qorstudy measure against the plug-in's batch run on the same input, the
// null model's speed-up with the number of threads, and the scan of one ring for its
// measures. Run by hand (docs/study.md, Speed); the figures the goals are stated in are
// printed at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

#include "bench/bench_support.h"
#include "model/model.h"
#include "study/nulls/null_model.h"
#include "study/import/source_import.h"
#include "study/measure/organ_measures.h"
#include "study/measure/study_run.h"
#include "study/task_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The plug-in to the end of its input: the CSV to its file, standard output to
// /dev/null through a file buffer, as a batch run redirected.
double pluginRun() {
  std::filebuf devNull;
  devNull.open("/dev/null", std::ios::out);
  std::streambuf* previous = std::cout.rdbuf(&devNull);
  const auto start = Clock::now();
  {
    MyModel m(nullptr);
    while (!(m.curPrim == 0 && m.inFile.eof())) m.step();
  }
  const double seconds = secondsSince(start);
  std::cout.rdbuf(previous);
  return seconds;
}

// qorstudy measure on one thread: the directory read, every analysis measured, the
// measures' CSV written to a file.
double measureRun(std::size_t& analyses) {
  const auto start = Clock::now();
  const study::StudyData data = study::loadStudy(".", {}, {});
  const auto measures = study::measureStudy(data, 1);
  std::string text = std::string(study::kMeasuresHeader) + "\n";
  analyses = 0;
  for (std::size_t i = 0; i < measures.size(); ++i)
    for (const study::OrganMeasures& m : measures[i]) {
      text += study::measuresCsvLine(m, data.records[i].plant) + "\n";
      ++analyses;
    }
  std::ofstream("measures.csv", std::ios::binary) << text;
  return secondsSince(start);
}

// 200 records of 100 primordia, RingPoints 360, MinPrims and MaxPrims 10: 18,000
// analyses of 10 acting primordia. The two runs take turns, so both see the same
// machine; the figure is the median of the ratios.
void BM_MeasureOverPlugin(benchmark::State& state) {
  bench::PreparedDir dir(bench::spiralInput(200, 100, 3), bench::benchParameters(360, 10, 10));
  std::vector<double> ratios, plugin, measure;
  std::size_t analyses = 0;
  for (auto _ : state) {
    const double p = pluginRun();
    const double m = measureRun(analyses);
    plugin.push_back(p);
    measure.push_back(m);
    ratios.push_back(m / p);
    state.SetIterationTime(m);
  }
  state.counters["plugin_s"] = median(plugin);
  state.counters["measure_s"] = median(measure);
  state.counters["measure_over_plugin"] = median(ratios);
  state.counters["analyses"] = static_cast<double>(analyses);
  figures()["measure / plug-in batch run"] = median(ratios);
}
BENCHMARK(BM_MeasureOverPlugin)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// --shuffles 1000 on the bundled measured example (13 records, 244 analyses), with
// state.range(0) threads; the speed-up is against one thread.
void BM_NullModel(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  testing_support::ModelDir dir;
  study::writeModelDirectory(".", study::importSources({QOR_MEASURED_TABLE}, {}, {}), {});
  const study::StudyData data = study::loadStudy(".", {}, {});
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(study::runNullModel(data, 1000, 1, jobs, {}));
    seconds = secondsSince(start);
    state.SetIterationTime(seconds);
  }
  state.counters["shuffles_per_s"] = 1000 / seconds;
  figures()["null model seconds, " + std::to_string(jobs) + " threads"] = seconds;
}
BENCHMARK(BM_NullModel)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(study::processorsAvailable());

// fillRingMeasures on a smooth ring of 360 points with three local minima, as an
// analysis gives it: the one pass for share_below and the minima, and their ranks.
void BM_RingMeasures(benchmark::State& state) {
  constexpr int kPoints = 360;
  std::vector<double> sums(kPoints);
  for (int k = 0; k < kPoints; ++k) sums[k] = 2 + std::sin(3 * 6.283 * k / kPoints + 0.4);
  core::AnalysisResult r;
  r.least = 1;
  r.greatest = 3;
  r.actual = 2.5;
  r.bestPoint = 30;
  r.bestAngle = 0.52;
  double organ = 0;
  for (auto _ : state) {
    study::OrganMeasures m;
    m.acting = 5;
    study::fillRingMeasures(r, sums.data(), kPoints, organ, m);
    benchmark::DoNotOptimize(m);
    organ += 0.001;
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_RingMeasures);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& f = figures();
  std::printf("\n%-40s %s\n", "figure", "value");
  if (f.count("measure / plug-in batch run"))
    std::printf("%-40s %.3f (goal: at most 1.2)\n", "measure / plug-in batch run",
                f["measure / plug-in batch run"]);
  std::map<int, double> byJobs;  // in the order of the thread counts
  for (const auto& [name, seconds] : f)
    if (name.rfind("null model seconds, ", 0) == 0) byJobs[std::stoi(name.substr(20))] = seconds;
  if (byJobs.count(1))
    for (const auto& [jobs, seconds] : byJobs) {
      const double speedUp = byJobs[1] / seconds;
      std::printf("null model, %2d threads: %.2f s, speed-up %.2f = %.2f x threads%s\n", jobs,
                  seconds, speedUp, speedUp / jobs, jobs > 1 ? " (goal: at least 0.8)" : "");
    }
  return 0;
}
