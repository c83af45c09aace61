// inference_bench: the field model's log-likelihood on the bundled measured example (13
// records, 244 analyses) against the same analyses as qorstudy measure takes, a change
// of beta, T or the lapse alone, and a whole fit with its profile intervals on 4
// threads. Run by hand (docs/inference.md); the ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "study/inference/fit.h"
#include "study/inference/likelihood.h"
#include "support/model_dir.h"
#include "study/import/source_import.h"
#include "study/measure/study_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// The best time of each benchmark by name, written by timed() and read by main once the runs are
// over. The keys are plain strings, so a name changed in a benchmark must change in main too, or
// its ratio silently drops out.
std::map<std::string, double>& seconds() {
  static std::map<std::string, double> s;
  return s;
}

// Imports the example on the first call and hands out the same data afterwards. The directory is
// constructed before the data, because "." must already mean it when the files are written and
// loaded. Callers fetch the data before they call timed(), which keeps the import out of the
// measured time.
const study::StudyData& measured() {
  static testing_support::ModelDir dir;
  static const study::StudyData data = [] {
    study::writeModelDirectory(".", study::importSources({QOR_MEASURED_TABLE}, {}, {}), {});
    return study::loadStudy(".", {}, {});
  }();
  return data;
}

// Times f itself and reports through SetIterationTime, so a benchmark that uses this must be
// registered with UseManualTime.
template <class F>
void timed(benchmark::State& state, const std::string& name, F f) {
  double best = 1e300;
  for (auto _ : state) {
    const auto start = Clock::now();
    f();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(s);
    best = std::min(best, s);
  }
  // The library may call a benchmark several times while it looks for an iteration count; each
  // call overwrites the entry, so the minimum of the last call stays.
  seconds()[name] = best;
}

void BM_MeasureAnalyses(benchmark::State& state) {
  const study::StudyData& data = measured();
  timed(state, "measure", [&] { benchmark::DoNotOptimize(study::measureStudy(data, 1)); });
}
BENCHMARK(BM_MeasureAnalyses)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each iteration a new alpha, so every ring and every distance factor is recomputed.
void BM_LikelihoodEvaluation(benchmark::State& state) {
  const study::StudyData& data = measured();
  study::inference::FieldLikelihood l(data.records, data.parameters, 1);
  double alpha = 2.5;
  timed(state, "likelihood", [&] {
    // The exact comparison works because alpha only ever holds one of these two literals. The
    // first timed call uses 2.6.
    alpha = alpha == 2.5 ? 2.6 : 2.5;
    benchmark::DoNotOptimize(l.evaluate({alpha, 0.4, 0.12, 0.01, 0.05}));
  });
}
BENCHMARK(BM_LikelihoodEvaluation)->UseManualTime()->Unit(benchmark::kMillisecond);

// As above, the distance factors kept for a change of beta alone.
void BM_LikelihoodEvaluationKeepingFactors(benchmark::State& state) {
  const study::StudyData& data = measured();
  study::inference::FieldLikelihood l(data.records, data.parameters, 1);
  l.keepDistanceFactors(true);
  double alpha = 2.5;
  timed(state, "likelihood, kept", [&] {
    alpha = alpha == 2.5 ? 2.6 : 2.5;
    benchmark::DoNotOptimize(l.evaluate({alpha, 0.4, 0.12, 0.01, 0.05}));
  });
}
BENCHMARK(BM_LikelihoodEvaluationKeepingFactors)->UseManualTime()->Unit(benchmark::kMillisecond);

// The distance factors kept: only the age factors and the sums are recomputed.
void BM_LikelihoodBetaOnly(benchmark::State& state) {
  const study::StudyData& data = measured();
  study::inference::FieldLikelihood l(data.records, data.parameters, 1);
  l.keepDistanceFactors(true);
  double beta = 0.4;
  // Evaluated once outside the clock, so that the first timed call, at beta 0.45, already finds
  // the factors for this alpha and differs from its predecessor in beta alone.
  l.evaluate({2.5, beta, 0.12, 0.01, 0.05});
  timed(state, "beta alone", [&] {
    beta = beta == 0.4 ? 0.45 : 0.4;
    benchmark::DoNotOptimize(l.evaluate({2.5, beta, 0.12, 0.01, 0.05}));
  });
}
BENCHMARK(BM_LikelihoodBetaOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

// T moves between 0.01 and 0.02 while the other values stay. The untimed evaluation first does the
// work that belongs to those fixed values.
void BM_LikelihoodTemperatureOrLapseOnly(benchmark::State& state) {
  const study::StudyData& data = measured();
  study::inference::FieldLikelihood l(data.records, data.parameters, 1);
  double t = 0.01;
  l.evaluate({2.5, 0.4, 0.12, t, 0.05});
  timed(state, "T or lapse alone", [&] {
    t = t == 0.01 ? 0.02 : 0.01;
    benchmark::DoNotOptimize(l.evaluate({2.5, 0.4, 0.12, t, 0.05}));
  });
}
BENCHMARK(BM_LikelihoodTemperatureOrLapseOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WholeFitFourThreads(benchmark::State& state) {
  const study::StudyData& data = measured();
  // Constructing the likelihood is part of the measured time. With the single iteration set below,
  // the best time is simply that one run.
  timed(state, "whole fit, 4 threads", [&] {
    study::inference::FieldLikelihood l(data.records, data.parameters, 4);
    study::inference::FitSettings s;
    s.jobs = 4;
    benchmark::DoNotOptimize(study::inference::fitField(l, s));
  });
}
BENCHMARK(BM_WholeFitFourThreads)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& s = seconds();
  // A filter on the command line can leave benchmarks out, so each name is checked with count()
  // before s[k], which would insert a time of 0. With 0.030 s against 0.020 s the line reads 1.50
  // x (30.00 ms against 20.00 ms).
  if (s.count("measure")) {
    for (const char* k : {"likelihood", "likelihood, kept", "beta alone", "T or lapse alone"})
      if (s.count(k))
        std::printf("%-18s %.2f x the analyses of qorstudy measure (%.2f ms against %.2f ms)\n", k,
                    s[k] / s["measure"], 1e3 * s[k], 1e3 * s["measure"]);
  }
  // Here the divisor is the evaluation that recomputes everything for a new alpha, so these ratios
  // show what a change of one other parameter saves.
  if (s.count("likelihood"))
    for (const char* k : {"beta alone", "T or lapse alone"})
      if (s.count(k))
        std::printf("%-18s %.2f x one evaluation of the likelihood\n", k, s[k] / s["likelihood"]);
  if (s.count("whole fit, 4 threads"))
    std::printf("whole fit with profile intervals, 4 threads: %.1f s\n", s["whole fit, 4 threads"]);
  return 0;
}
