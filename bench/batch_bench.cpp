// Whole batch runs: the host's loop against a plain loop of steps, the host's cost per
// silent step, and qorhost's peak memory as the input grows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <random>

#include "host/qorhost/batch.h"
#include "bench/bench_support.h"
#include "support/program.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// While it lives, std::cout writes into /dev/null through a file buffer, so every
// std::endl of the model is a write(2) as it is on a redirected standard output.
class CoutToDevNull {
 public:
  CoutToDevNull() {
    file_.open("/dev/null", std::ios::out);
    previous_ = std::cout.rdbuf(&file_);
  }
  ~CoutToDevNull() { std::cout.rdbuf(previous_); }

 private:
  std::filebuf file_;
  std::streambuf* previous_;
};

constexpr int kRecords = 2000;
constexpr int kPrimordia = 100;
constexpr int kMinPrims = 10;  // every analysis has the full window of MaxPrims
constexpr int kMaxPrims = 10;

// A batch run of 2,000 records through runBatch, the CSV going to a file, against the
// same steps in a plain loop on a second model in a second directory. The two take
// turns, 1,000 steps at a time, so that both see the same machine; the time reported
// is the host's alone (each of its slices is one runBatch call).
void BM_BatchRun(benchmark::State& state) {
  const std::string input = bench::spiralInput(kRecords, kPrimordia, 1);
  const auto parameters = bench::benchParameters(360, kMinPrims, kMaxPrims);
  // A record takes one step per analysis and one to drop it; the input's final newline
  // costs one more read.
  const long long analyses = static_cast<long long>(kRecords) * (kPrimordia - kMinPrims);
  const long long steps = analyses + kRecords + 1;
  constexpr long long kSlice = 1000;

  CoutToDevNull devNull;
  double hostSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    bench::PreparedDir plainDir(input, parameters);
    MyModel plain(nullptr);
    bench::PreparedDir hostDir(input, parameters);
    MyModel hosted(nullptr);
    Model& model = plain;
    long long hostLines = 0;
    for (long long done = 0; done < steps; done += kSlice) {
      const long long n = std::min(kSlice, steps - done);
      Options options;
      options.batch = true;
      options.quiet = true;
      options.steps = n;
      // Which loop goes first alternates, so neither always finds the caches as the
      // other left them.
      for (int turn = 0; turn < 2; ++turn) {
        const auto start = Clock::now();
        if ((turn == 0) == (done / kSlice % 2 == 0)) {
          for (long long i = 0; i < n; ++i) model.step();
          plainSeconds += secondsSince(start);
        } else {
          hostLines += runBatch(hosted, options).lines;
          hostSeconds += secondsSince(start);
        }
      }
    }
    // The lines also count the "Error: Prim-" reports of ages out of order.
    if (hostLines < analyses || hosted.curPrim != 0 || !hosted.inFile.eof() ||
        plain.curPrim != 0 || !plain.inFile.eof()) {
      state.SkipWithError("the runs did not analyse the whole input");
      break;
    }
    state.SetIterationTime(hostSeconds);
  }
  state.counters["analyses_per_s"] =
      benchmark::Counter(static_cast<double>(analyses), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["host_overhead"] = hostSeconds / plainSeconds - 1;
}
// Half a minute a run: three runs, whatever --benchmark_repetitions says.
BENCHMARK(BM_BatchRun)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseManualTime();

// Silent steps: a model whose input is used up, stepped by the host's loop and by a
// plain one, 2^20 steps an iteration.
constexpr long long kSilentSteps = 1 << 20;

struct SpentModel {
  SpentModel() { model.step(); }  // finds the end of the input
  bench::PreparedDir dir{"", bench::benchParameters(360, kMinPrims, kMaxPrims)};
  MyModel model{nullptr};
};

void setStepCounter(benchmark::State& state) {
  state.counters["per_step"] =
      benchmark::Counter(static_cast<double>(kSilentSteps),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HostSilentStep(benchmark::State& state) {
  SpentModel spent;
  Options options;
  options.batch = true;
  options.quiet = true;
  options.steps = kSilentSteps;
  for (auto _ : state) benchmark::DoNotOptimize(runBatch(spent.model, options));
  setStepCounter(state);
}
BENCHMARK(BM_HostSilentStep)->Unit(benchmark::kMillisecond);

void BM_PlainSilentStep(benchmark::State& state) {
  SpentModel spent;
  Model& model = spent.model;
  for (auto _ : state)
    for (long long i = 0; i < kSilentSteps; ++i) model.step();
  setStepCounter(state);
}
BENCHMARK(BM_PlainSilentStep)->Unit(benchmark::kMillisecond);

// qorhost --batch as a child process, on records of 100 primordia and, in the last case,
// one record of 20,000 among them. Only the first five primordia of a record of 100 are
// analysed, so that thousands of records take seconds; the long record is analysed in
// full.
void BM_PeakMemory(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const int longest = static_cast<int>(state.range(1));
  std::string input = bench::spiralInput(records, kPrimordia, 2);
  if (longest > kPrimordia) {
    std::mt19937_64 rng(3);
    input.insert(input.size() / 2, bench::spiralRecord(0, longest, rng) + "\n");
  }
  bench::PreparedDir dir(input, bench::benchParameters(360, kPrimordia - 5, kMaxPrims));
  const std::string host = testing_support::binaryDir() + "/qorhost";
  long peak = 0;
  for (auto _ : state) {
    // A forked child, whose peak starts from this process's resident memory.
    const testing_support::ProgramResult r =
        testing_support::runProgram({{host, "--batch", "--quiet", dir.path()}, dir.path(), {}, 3600});
    if (r.status != 0) {
      state.SkipWithError(("qorhost failed: " + r.err).c_str());
      break;
    }
    peak = r.peakKiB;
  }
  state.counters["peak_KiB"] = static_cast<double>(peak);
}
BENCHMARK(BM_PeakMemory)
    ->ArgNames({"records", "longest"})
    ->Args({1, kPrimordia})
    ->Args({500, kPrimordia})
    ->Args({4000, kPrimordia})
    ->Args({500, 20000})
    ->Iterations(1)
    ->Repetitions(1)  // the peak hardly varies from run to run
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
