/*
 * Collects the timings and counters of the benchmark runs as they are reported, then prints ratio
 * tables and goal verdicts after the usual display has finished. ReportRuns files each usable run
 * under its benchmark's name in figures_ and hands the whole batch on to the wrapped display.
 * Finalize then reads figures_ back by name through find, ratio and counter, so the names built
 * here have to match those the benchmarks register. A benchmark that was filtered out or failed
 * has no entry, and its values travel as NaN until they print as nan or as "not run".
 */
#include "bench/ratio_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "core/fixed_base_pow.h"
#include "bench/grid.h"

namespace bench {

namespace {

// Builds the name Google Benchmark gives a run with two arguments: family BM_Step with 360 and 10
// becomes "BM_Step/360/10", the key used in figures_.
std::string gridName(const char* family, int ring, int acting) {
  return std::string(family) + "/" + std::to_string(ring) + "/" + std::to_string(acting);
}

// The pattern must take exactly one double, which is why integers are printed with %.0f. Text
// beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// NaN (a benchmark filtered out) compares false either way.
const char* verdict(bool met, double value) {
  // NaN has to be tested first: it makes `met` false, so a benchmark that did not run would
  // otherwise read as a missed goal.
  return std::isnan(value) ? "not run" : met ? "met" : "NOT MET";
}

}  // namespace

// The display's answer is passed back because Google Benchmark runs nothing when it is false.
bool RatioReport::ReportContext(const Context& context) {
  return display_->ReportContext(context);
}

// With three repetitions, each single run overwrites the one before it and the median then
// replaces the last. Without repetitions there is no median and the single run stands.
void RatioReport::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Failed runs and aggregates such as the mean are dropped before the lookup below, which
    // creates an entry; an empty one would make find report the benchmark as run.
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) continue;
    Figure& f = figures_[run.run_name.str()];
    if (f.median && !median) continue;
    f.median = median;
    // The adjusted time is per iteration in the run's own unit, so 12 with a unit of milliseconds
    // becomes 12 / 1000 = 0.012 seconds. This makes benchmarks with different units comparable.
    f.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    f.counters.clear();
    for (const auto& [key, c] : run.counters) f.counters[key] = c.value;
  }
  display_->ReportRuns(runs);
}

const RatioReport::Figure* RatioReport::find(const std::string& name) const {
  const auto it = figures_.find(name);
  if (it != figures_.end()) return &it->second;
  // "BM_BatchRun" also names "BM_BatchRun/iterations:1/repeats:3/manual_time".
  const auto next = figures_.lower_bound(name + "/");
  // The slash keeps "BM_Step" from matching "BM_StepOverFloor". If several names share the prefix,
  // the first in key order is taken.
  if (next != figures_.end() && next->first.rfind(name + "/", 0) == 0) return &next->second;
  return nullptr;
}

// Compares whole iterations, not terms, so it equals a ratio per term only where both benchmarks
// do the same number of terms.
double RatioReport::ratio(const std::string& a, const std::string& b) const {
  const Figure* fa = find(a);
  const Figure* fb = find(b);
  return fa && fb ? fa->seconds / fb->seconds : NAN;
}

double RatioReport::counter(const std::string& name, const std::string& key) const {
  const Figure* f = find(name);
  if (!f) return NAN;
  const auto it = f->counters.find(key);
  return it == f->counters.end() ? NAN : it->second;
}

void RatioReport::Finalize() {
  display_->Finalize();
  std::ostream& out = display_->GetOutputStream();
  bool anyGrid = false;
  for (int ring : kGridRings)
    for (int acting : kGridActing)
      anyGrid = anyGrid || find(gridName("BM_Step", ring, acting)) ||
                find(gridName("BM_StepOverFloor", ring, acting));
  if (anyGrid) {
    out << "\nRatios of real times (medians when repeated); per term = per ring point or\n"
           "analysed primordium, times acting primordium; in turns: step / floor taken in\n"
           "alternation (BM_StepOverFloor); literal: positions recomputed in every term;\n"
           "placed: positions read back after placement\n"
        << "ring  acting  step ns/term  floor ns/term  step/floor  in turns  literal/floor  "
           "literal/step  placed/step  draw/floor\n";
    for (int ring : kGridRings)
      for (int acting : kGridActing) {
        // A grid point with none of these figures gets no row; in a printed row, a missing figure
        // shows as nan.
        if (!find(gridName("BM_Step", ring, acting)) && !find(gridName("BM_Floor", ring, acting)) &&
            !find(gridName("BM_StepOverFloor", ring, acting)))
          continue;
        // per_term is an inverted rate, hence seconds per term, and 1e9 turns it into nanoseconds.
        // A step of 36.1 microseconds over 361 x 10 = 3610 terms gives 10 ns.
        out << format("%4.0f", ring) << format("  %6.0f", acting)
            << format("  %12.2f", 1e9 * counter(gridName("BM_Step", ring, acting), "per_term"))
            << format("  %13.2f", 1e9 * counter(gridName("BM_Floor", ring, acting), "per_term"))
            << format("  %10.3f", ratio(gridName("BM_Step", ring, acting),
                                        gridName("BM_Floor", ring, acting)))
            << format("  %8.3f",
                      counter(gridName("BM_StepOverFloor", ring, acting), "step_over_floor"))
            << format("  %13.3f", ratio(gridName("BM_Literal", ring, acting),
                                        gridName("BM_Floor", ring, acting)))
            << format("  %12.3f", ratio(gridName("BM_Literal", ring, acting),
                                        gridName("BM_Step", ring, acting)))
            << format("  %11.3f", ratio(gridName("BM_LiteralPlaced", ring, acting),
                                        gridName("BM_Step", ring, acting)))
            << format("  %10.3f", ratio(gridName("BM_Draw", ring, acting),
                                        gridName("BM_Floor", ring, acting)))
            << "\n";
      }
    // The goals are read from the step and the floor taken in turns; they depend on the
    // form of pow this process uses (core/fixed_base_pow.h).
    const double wide = counter(gridName("BM_StepOverFloor", 360, 10), "step_over_floor");
    const double narrow = counter(gridName("BM_StepOverFloor", 36, 1), "step_over_floor");
    const double literal = ratio(gridName("BM_Literal", 360, 10), gridName("BM_Step", 360, 10));
    const core::DecayPowChoice& pow = core::decayPowChoice();
    // The floor calls the library's pow for each term, so a vector form can bring the step well
    // below it, while the scalar goals leave 15 and 30 per cent above it. The narrow goals are
    // looser: 37 terms carry the fixed cost of a step that 3610 share at 360 x 10.
    const double wideGoal = pow.vector ? 0.35 : 1.15, narrowGoal = pow.vector ? 0.8 : 1.3;
    out << "\nGoals (pow: " << (pow.vector ? "vector, " : "") << core::powFormName(pow.form)
        << (pow.reason.empty() ? "" : "; " + pow.reason) << ")\n"
        << format("  step / floor at 360 x 10, in turns: %6.3f", wide)
        << format(" (at most %.2f) ", wideGoal) << verdict(wide <= wideGoal, wide) << "\n"
        << format("  step / floor at 36 x 1, in turns:   %6.3f", narrow)
        << format(" (at most %.2f) ", narrowGoal) << verdict(narrow <= narrowGoal, narrow) << "\n"
        << format("  literal / step at 360 x 10:         %6.3f", literal) << " (at least 2.5) "
        << verdict(literal >= 2.5, literal) << "\n";
  }

  if (const Figure* batch = find("BM_BatchRun")) {
    // The overhead is a fraction: 0.013 prints as +1.30 % and meets the goal.
    const double overhead = counter("BM_BatchRun", "host_overhead");
    out << "\nBatch run (2,000 records of 100 primordia, RingPoints 360, MaxPrims 10)\n"
        << format("  analyses per second:           %8.0f",
                  counter("BM_BatchRun", "analyses_per_s"))
        << "\n"
        << format("  whole run through the host:    %8.2f s", batch->seconds) << "\n"
        << format("  host over a plain step loop:   %+8.2f %%", 100 * overhead)
        << " (under 2 %) " << verdict(overhead < 0.02, overhead) << "\n";
  }
  const double hostStep = counter("BM_HostSilentStep", "per_step");
  const double plainStep = counter("BM_PlainSilentStep", "per_step");
  // Both figures are needed, since the last line is their difference.
  if (!std::isnan(hostStep) && !std::isnan(plainStep))
    out << format("  silent step, host loop:        %8.2f ns", 1e9 * hostStep) << "\n"
        << format("  silent step, plain loop:       %8.2f ns", 1e9 * plainStep) << "\n"
        << format("  host's cost per silent step:   %8.2f ns", 1e9 * (hostStep - plainStep))
        << "\n";

  struct Peak {
    int records, longest;
    double kib;
  };
  std::vector<Peak> peaks;
  for (const auto& [name, f] : figures_) {
    int records, longest;
    // Two conversions suffice for a match, so whatever follows in the name, such as the iteration
    // count, is ignored.
    if (std::sscanf(name.c_str(), "BM_PeakMemory/records:%d/longest:%d", &records, &longest) == 2)
      peaks.push_back({records, longest, counter(name, "peak_KiB")});
  }
  // The map orders names as text, with 4000 before 500, so the peaks are sorted by number. This
  // also puts the shortest records first, which the comparison below relies on.
  std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) {
    return a.longest != b.longest ? a.longest < b.longest : a.records < b.records;
  });
  if (!peaks.empty()) {
    out << "\nPeak resident memory of qorhost --batch\n";
    for (const Peak& p : peaks)
      out << format("  %6.0f records,", p.records) << format(" longest %6.0f primordia:", p.longest)
          << format(" %8.0f KiB", p.kib) << "\n";
    // These point into peaks, which must not grow or be reordered from here on.
    const Peak* few = nullptr;
    const Peak* many = nullptr;
    for (const Peak& p : peaks)
      if (p.longest == peaks.front().longest) {
        // Restricting the pair to the shortest records leaves out the 500-record run that holds
        // one of 20,000 primordia, whose peak would hide the effect of the record count.
        if (p.records == 500) few = &p;
        if (p.records == 4000) many = &p;
      }
    // With both runs present, keeping the records would add 3500 x 100 x 48 / 1024, about 16,406
    // KiB, far above the limit of 1024 KiB that the growth is held to.
    if (few && many) {
      // Keeping every record would take at least a vertex of 48 bytes a primordium.
      const double kept = (many->records - few->records) * 100.0 * 48 / 1024;
      const double growth = many->kib - few->kib;
      out << format("  500 to 4000 records:           %+8.0f KiB", growth)
          << format(" (keeping the records: %+.0f KiB; under 1 MiB) ", kept)
          << verdict(growth < 1024, growth) << "\n";
    }
  }
  out.flush();
}

}  // namespace bench
