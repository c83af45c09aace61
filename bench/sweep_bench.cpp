// sweep_bench: what a sweep costs on the bundled example (examples/: 24 records, 2,060
// analyses of 360 ring points and up to 10 acting primordia per set), then the ratios
// its goals are stated in:
//   20 alpha x 20 beta                 / 20 alpha alone     at most 1.5
//   20 alpha x 20 beta x 5 MaxPrims    / 20 alpha alone     at most 3
//   2,000 plug-in runs (qorhost --batch) / that 2,000-set sweep   at least 50
//   threads: the 20 x 20 grid on 1 thread / on N threads, per thread, at least 0.85
//   the whole 2,000-set sweep (shards, 1,000 bootstrap resamples, merge, heatmaps) on 1
//   thread / on N threads, at least 0.8 x N for N up to 12: run it pinned to N
//   processors (taskset -c 0-11 build/bin/sweep_bench --benchmark_filter=Whole), so the
//   one thread and the N run on the same cores; the two take turns, 5 turns for each N,
//   and the figure is the median of the turns' ratios (a turn's run on N threads
//   against its run on 1, which other work on the machine slows alike)
// Each sweep computes and writes every shard (analysis, measures, summaries) on one
// thread unless said otherwise; the bootstrap (whose cost grows with the sets, not the
// analyses) is left out here and weighed on its own (BM_Bootstrap1000).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "support/model_dir.h"
#include "support/program.h"
#include "study/task_pool.h"
#include "sweep/sweep_job.h"
#include "core/grid_analysis.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_run.h"
#include "sweep/sweep_heatmap.h"
#include "sweep/sweep_merge.h"
#include "sweep/sweep_shard.h"

namespace {

namespace fs = std::filesystem;

// A copy of examples/ and a started sweep of `grid` in it.
struct Sweep {
  testing_support::ModelDir root;
  sweep::SweepJob job;
  explicit Sweep(const std::string& grid, int bootstrap = 0) {
    fs::copy(std::string(QOR_EXAMPLES_DIR), root.path() + "/model",
             fs::copy_options::recursive);
    std::ofstream(root.path() + "/grid.txt") << grid;
    sweep::SweepOptions o;
    o.bootstrap = bootstrap;
    job = sweep::startSweep(root.path() + "/model", root.path() + "/grid.txt",
                            root.path() + "/out", o, [](const std::string&) {});
  }
  void run(int jobs) {
    fs::remove_all(job.out + "/shards");
    fs::create_directories(job.out + "/shards");
    std::vector<std::size_t> all(job.grid.shardCount());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i + 1;
    sweep::computeShards(job, all, jobs);
  }
};

const char* const kAlpha = "[Sweep]\nalpha: 1:2.9:0.1\n";
const char* const kAlphaBeta = "[Sweep]\nalpha: 1:2.9:0.1\nbeta: 0.05:1:0.05\n";
const char* const kAlphaBetaMax = "[Sweep]\nalpha: 1:2.9:0.1\nbeta: 0.05:1:0.05\nMaxPrims: 2:10:2\n";

void sweepBenchmark(benchmark::State& state, const char* grid) {
  Sweep s(grid);
  const int jobs = static_cast<int>(state.range(0));
  for (auto _ : state) s.run(jobs);
  state.counters["sets"] = static_cast<double>(s.job.grid.setCount());
  state.counters["threads"] = jobs;
}

void BM_Alpha20(benchmark::State& state) { sweepBenchmark(state, kAlpha); }
void BM_Alpha20Beta20(benchmark::State& state) { sweepBenchmark(state, kAlphaBeta); }
void BM_Alpha20Beta20MaxPrims5(benchmark::State& state) { sweepBenchmark(state, kAlphaBetaMax); }
BENCHMARK(BM_Alpha20)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Alpha20Beta20)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Alpha20Beta20MaxPrims5)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 20 x 20 grid on 2, 4, ... threads up to the processors this process may use.
void threadArgs(benchmark::internal::Benchmark* b) {
  const int cores = study::processorsAvailable();
  for (int n = 2; n < cores; n *= 2) b->Arg(n);
  if (cores > 1) b->Arg(cores);
}
BENCHMARK(BM_Alpha20Beta20)->Apply(threadArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole 2,000-set sweep as `qorstudy sweep --jobs N` runs it: the heatmaps' threads
// started, every shard with the bootstrap's 1,000 resamples, then the merge with the
// heatmaps drawn beside it. Each
// iteration is a turn of it on 1 thread and on N threads (which goes first alternates),
// so that both see the machine in the same state; the figures are the medians over the
// turns: one_thread_s and n_threads_s, and per_thread, the one-thread time over the
// N-thread time, over N. The time shown is a turn's, both runs.
constexpr int kWholeTurns = 5;
void BM_WholeSweep2000(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Sweep s(kAlphaBetaMax, 1000);
  const int jobs = static_cast<int>(state.range(0));
  const auto whole = [&](int n) {
    const auto start = Clock::now();
    sweep::HeatmapThreads heatmaps(s.job, n);
    s.run(n);
    sweep::mergeSweep(s.job, n, [&](const sweep::MergedSweep& m) {
      heatmaps.draw(m.objective, m.best, m.leftOutSets);
    });
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> one, many, perThread;
  for (auto _ : state) {
    const bool oneFirst = one.size() % 2 == 0;
    const double first = whole(oneFirst ? 1 : jobs), second = whole(oneFirst ? jobs : 1);
    one.push_back(oneFirst ? first : second);
    many.push_back(oneFirst ? second : first);
    perThread.push_back(one.back() / many.back() / jobs);
  }
  state.counters["threads"] = jobs;
  state.counters["one_thread_s"] = study::median(one);
  state.counters["n_threads_s"] = study::median(many);
  state.counters["per_thread"] = study::median(perThread);
}
// 2, 4, 8 and 12 threads up to the processors this process may use, and all of them.
void wholeArgs(benchmark::internal::Benchmark* b) {
  const int cores = study::processorsAvailable();
  for (int n : {2, 4, 8, 12})
    if (n <= cores) b->Arg(n);
  if (cores < 12 && cores > 1 && cores != 2 && cores != 4 && cores != 8) b->Arg(cores);
}
BENCHMARK(BM_WholeSweep2000)
    ->Apply(wholeArgs)
    ->Iterations(kWholeTurns)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One plug-in run of the example as a sweep without sharing would make it: qorhost
// --batch in a model directory of its own.
void BM_PluginRun(benchmark::State& state) {
  testing_support::ModelDir root;
  fs::copy(std::string(QOR_EXAMPLES_DIR), root.path() + "/model", fs::copy_options::recursive);
  testing_support::ProgramOptions o;
  o.argv = {testing_support::binaryDir() + "/qorhost", "--batch", "--quiet", root.path() + "/model"};
  for (auto _ : state) {
    const testing_support::ProgramResult r = testing_support::runProgram(o);
    if (r.status != 0) state.SkipWithError(("qorhost failed: " + r.err).c_str());
  }
}
BENCHMARK(BM_PluginRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared analysis alone (core::GridAnalyser, ring sums handed out as the measures
// need them), without the measures and summaries of each set: every analysis of the
// example for 20 alpha values, each with `betas` betas and `lengths` window lengths.
void gridAnalysis(benchmark::State& state, int betas, int lengths) {
  const study::StudyData data = study::loadStudy(std::string(QOR_EXAMPLES_DIR), {}, {});
  core::GridAnalyser analyser;
  core::GridParameters p;
  p.distance = data.parameters.analysis.distance;
  p.ringPoints = data.parameters.analysis.ringPoints;
  for (int b = 0; b < betas; ++b) p.betas.push_back(0.05 * (b + 1));
  for (int m = 0; m < lengths; ++m) p.acting.push_back(10 - 2 * m);
  std::vector<core::AnalysisResult> results(betas * lengths);
  std::vector<double> sums(results.size() * p.ringPoints);
  for (auto _ : state)
    for (int a = 0; a < 20; ++a) {
      p.alpha = 1 + 0.1 * a;
      for (const study::StudyRecord& r : data.records) {
        const int count = static_cast<int>(r.prims.size());
        for (int c = 0; c + data.parameters.minPrims < count; ++c) {
          const int size = std::min(c + data.parameters.maxPrims, count - 1) - c + 1;
          analyser.analyse(r.prims.data() + c, size, p, results.data(), sums.data());
          benchmark::DoNotOptimize(results.data());
        }
      }
    }
}
void BM_GridAnalysisAlpha20(benchmark::State& state) { gridAnalysis(state, 1, 1); }
void BM_GridAnalysisAlpha20Beta20(benchmark::State& state) { gridAnalysis(state, 20, 1); }
void BM_GridAnalysisAlpha20Beta20MaxPrims5(benchmark::State& state) { gridAnalysis(state, 20, 5); }
BENCHMARK(BM_GridAnalysisAlpha20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridAnalysisAlpha20Beta20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridAnalysisAlpha20Beta20MaxPrims5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 20 x 20 grid with 1,000 bootstrap resamples, for what the bootstrap adds.
void BM_Bootstrap1000(benchmark::State& state) {
  Sweep s(kAlphaBeta, 1000);
  for (auto _ : state) s.run(1);
}
BENCHMARK(BM_Bootstrap1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The runs' real times, then the ratios.
class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      seconds_[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3;
      if (const auto it = r.counters.find("per_thread"); it != r.counters.end())
        perThread_[static_cast<int>(r.counters.at("threads"))] = {
            it->second, r.counters.at("one_thread_s"), r.counters.at("n_threads_s")};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto t = [&](const std::string& name) {
      const auto it = seconds_.find(name);
      return it == seconds_.end() ? NAN : it->second;
    };
    const double alpha = t("BM_Alpha20/1/real_time");
    const double beta = t("BM_Alpha20Beta20/1/real_time");
    const double max = t("BM_Alpha20Beta20MaxPrims5/1/real_time");
    const double plugin = t("BM_PluginRun/real_time");
    std::printf("\nSweep ratios (one thread)                       measured  goal\n");
    std::printf("  20 alpha x 20 beta / 20 alpha               %8.2f  <= 1.5\n", beta / alpha);
    std::printf("  20 x 20 x 5 MaxPrims / 20 alpha             %8.2f  <= 3\n", max / alpha);
    std::printf("  2,000 plug-in runs / the 2,000-set sweep    %8.1f  >= 50\n", 2000 * plugin / max);
    const double coreAlpha = t("BM_GridAnalysisAlpha20/real_time");
    std::printf("The shared analysis alone (no measures per set):\n");
    std::printf("  20 alpha x 20 beta / 20 alpha               %8.2f\n",
                t("BM_GridAnalysisAlpha20Beta20/real_time") / coreAlpha);
    std::printf("  20 x 20 x 5 MaxPrims / 20 alpha             %8.2f\n",
                t("BM_GridAnalysisAlpha20Beta20MaxPrims5/real_time") / coreAlpha);
    std::printf("  bootstrap 1000 / none, 20 x 20              %8.2f\n",
                t("BM_Bootstrap1000/real_time") / beta);
    threadLines("20 x 20 grid", "BM_Alpha20Beta20/", beta, 0.85);
    std::printf("Threads (whole 2,000-set sweep, medians of %d turns with 1 thread)\n", kWholeTurns);
    std::printf("               1 thread  N threads  speed-up  per thread  goal >= 0.80 per thread\n");
    for (const auto& [n, f] : perThread_)
      std::printf("  %3d threads  %7.3f s  %7.3f s  %8.2f  %10.2f\n", n, f.one, f.many, f.perThread * n,
                  f.perThread);
  }

 private:
  // The speed-up of each run of `prefix` on N > 1 threads over `one` (its run on 1).
  void threadLines(const char* what, const std::string& prefix, double one, double goal) {
    std::printf("Threads (%s)  speed-up  per thread  goal >= %.2f per thread\n", what, goal);
    for (const auto& [name, s] : seconds_) {
      if (name.rfind(prefix, 0) != 0) continue;
      const int n = std::atoi(name.c_str() + prefix.size());
      if (n > 1) std::printf("  %3d threads            %8.2f  %10.2f\n", n, one / s, one / s / n);
    }
  }

  std::map<std::string, double> seconds_;
  struct Turns {
    double perThread, one, many;
  };
  std::map<int, Turns> perThread_;  // the whole sweep's medians, by threads
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Ratios report;
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  return 0;
}
