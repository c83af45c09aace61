#include "sweep/sweep_shard.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/grid_analysis.h"
#include "core/window.h"
#include "study/messages.h"
#include "study/number_text.h"
#include "study/measure/organ_measures.h"
#include "study/measure/record_summary.h"
#include "sweep/sweep_files.h"
#include "sweep/sweep_shard_file.h"
#include "study/task_pool.h"

namespace sweep {

namespace {

// Ring sums held at once per analysis: the betas are taken in chunks below this.
constexpr std::size_t kHeldSums = std::size_t{1} << 22;

// What the sets' analyses of one record leave for the shard's output, for each set:
// the record's line of records.csv (without the set id), its lines of analyses.csv
// (--keep-analyses), and of each informative analysis the three values the pooled row
// and the objective take medians of. That is 24 bytes per informative analysis instead
// of its measures. The sets' parts lie one after another in one buffer of each kind, so
// that a record task makes a few allocations, not a few per set (freed, later, by
// another thread's task: many small ones made the allocator's per-thread heaps grow
// and lock against each other).
struct HeldValues {
  double deviationDeg, shareBelow, ratio;
};
struct RecordHeld {
  std::string lines, analyses;
  std::vector<HeldValues> values;
  // [set]: where the set's part of lines, analyses and values ends.
  std::vector<std::size_t> lineEnd, analysesEnd, valuesEnd;
  std::vector<std::size_t> uninformative;                // [set]
  std::vector<std::vector<study::OrganMeasures>> full;  // [set], with nulls only: every
                                                        // measure, which they need
  std::string_view line(std::size_t set) const { return part(lines, lineEnd, set); }
  std::string_view analysesOf(std::size_t set) const { return part(analyses, analysesEnd, set); }
  const HeldValues* valuesBegin(std::size_t set) const {
    return values.data() + (set ? valuesEnd[set - 1] : 0);
  }
  const HeldValues* valuesEndOf(std::size_t set) const { return values.data() + valuesEnd[set]; }

 private:
  static std::string_view part(const std::string& text, const std::vector<std::size_t>& end,
                               std::size_t set) {
    const std::size_t begin = set ? end[set - 1] : 0;
    return std::string_view(text).substr(begin, end[set] - begin);
  }
};

// The longest line of analyses.csv an analysis makes, about: a set id, 18 numbers of up
// to 24 characters and the plant's name.
constexpr double kAnalysisLineBytes = 480;

// A shard's finishing and resample tasks are as many as the threads (so that the last
// shard's take one turn of every thread, not one and a bit), of at least this many
// resamples (enough to outweigh handing a task out). Their size changes no output.
constexpr std::size_t kLeastResamplesPerTask = 8;
std::size_t perTask(std::size_t count, int jobs, std::size_t least = 1) {
  const std::size_t n = static_cast<std::size_t>(jobs);
  return std::max(least, (count + n - 1) / n);
}

// What a finishing task makes of its sets (finishSets), joined in set order.
struct FinishedSets {
  std::string sets, recordLines, analyses;
  std::size_t best = 0;
  double bestValue = 0;
};

struct ShardWork {
  std::vector<RecordHeld> records;  // [record]
  std::size_t remaining = 0;        // records not analysed yet
  std::vector<FinishedSets> finished;  // [finishing task], while the sets are finished
  std::size_t finishLeft = 0;          // finishing tasks not done yet
  // After the last record: the output's text, and each set's objective values ready for
  // the bootstrap's medians, which the resample tasks fill in.
  std::string sets, recordLines, analyses;
  std::size_t best = 0;
  double bestValue = 0;
  std::vector<WeightedValues> values;  // [set of the shard]
  std::vector<std::size_t> resampleBest;
  std::vector<double> resampleValue;
  std::size_t tasksLeft = 0;  // resample tasks not done yet
};

// A worker's own: on a cache line of its own, so that no two workers write one line.
struct alignas(64) Scratch {
  core::GridAnalyser analyser;
  std::vector<core::AnalysisResult> results;
  std::vector<double> sums;
  std::vector<int> lengths, acting;
  // The analyses of the record in work, [set of the shard]: every measure where the
  // shard's output needs them (keepsMeasures), else only what it keeps of them: the
  // informative analyses' values and the count of the others. That is a fifth of the
  // bytes, and on many threads at once the difference between the processors' shared
  // cache holding every worker's record or not.
  std::vector<std::vector<study::OrganMeasures>> measures;
  std::vector<std::vector<HeldValues>> values;
  std::vector<std::size_t> uninformative;
  std::vector<study::OrganMeasures> remade;  // one set's measures, remade for its summary
  std::vector<std::vector<study::OrganMeasures>> setMeasures;  // [record]: a set's, as
                                                               // finishSets remakes them
};

// Whether the shard's output needs every measure of an analysis: its line of
// analyses.csv, or the nulls.
bool keepsMeasures(const SweepJob& job) {
  return job.options.keepAnalyses || job.options.nulls.any();
}

// Measures that give a summary (study/measure/record_summary.h) what the analyses of a
// record gave it: `uninformative` uninformative ones, then the informative ones' values
// in their order (a summary reads no other field, and the uninformative ones only to
// count them).
void remake(int record, std::size_t uninformative, const HeldValues* begin,
            const HeldValues* end, std::vector<study::OrganMeasures>& out) {
  out.clear();
  study::OrganMeasures m;
  m.record = record;
  out.insert(out.end(), uninformative, m);
  m.informative = 1;
  for (const HeldValues* v = begin; v != end; ++v) {
    m.deviationDeg = v->deviationDeg;
    m.shareBelow = v->shareBelow;
    m.ratio = v->ratio;
    out.push_back(m);
  }
}

// The analyses of record `r` for every set of shard `shard`, window by window as the
// plug-in takes them (core/window.h), into w.measures or w.values and w.uninformative.
void analyseRecord(const SweepJob& job, std::size_t shard, const study::StudyRecord& record,
                   Scratch& w) {
  const SweepGrid& grid = job.grid;
  const SweepSet set = grid.set((shard - 1) * grid.setsPerShard() + 1, job.base);
  const std::vector<double> betas = grid.shardBetas(job.base);
  const std::vector<int> maxPrims = grid.shardMaxPrims(job.base);
  const std::size_t nb = betas.size(), nm = maxPrims.size();
  const std::vector<core::Primordium>& prims = record.prims;
  const long long count = static_cast<long long>(prims.size());
  const std::size_t analyses = static_cast<std::size_t>(std::max<long long>(0, count - set.minPrims));
  // The scratch's vectors keep their room from the last record.
  const bool keeps = keepsMeasures(job);
  w.measures.resize(keeps ? nb * nm : 0);
  w.values.resize(keeps ? 0 : nb * nm);
  w.uninformative.assign(keeps ? 0 : nb * nm, 0);
  for (auto& measures : w.measures) {
    measures.clear();
    measures.reserve(analyses);
  }
  for (auto& values : w.values) {
    values.clear();
    values.reserve(analyses);
  }
  const std::size_t points = set.analysis.ringPoints > 0 ? set.analysis.ringPoints : 0;
  // Without analyses.csv only the summaries' and the objective's measures are written.
  const study::RingMeasures ring =
      job.options.keepAnalyses ? study::RingMeasures::All : study::RingMeasures::ForSummary;
  const std::size_t chunk = std::max<std::size_t>(1, kHeldSums / std::max<std::size_t>(1, nm * points));
  w.lengths.resize(nm);
  w.acting.resize(nm);
  core::GridParameters p;
  p.distance = set.analysis.distance;
  p.alpha = set.analysis.alpha;
  p.ringPoints = set.analysis.ringPoints;
  for (int c = 0;; ++c) {
    int longest = 0, last = 0;
    if (!core::analysisWindow(c, count, set.minPrims, maxPrims[0], last)) break;
    for (std::size_t m = 0; m < nm; ++m) {
      core::analysisWindow(c, count, set.minPrims, maxPrims[m], last);
      w.acting[m] = last - c;
      w.lengths[m] = last > c ? last - c : 0;
      longest = std::max(longest, w.lengths[m]);
    }
    p.acting = w.lengths;
    for (std::size_t b0 = 0; b0 < nb; b0 += chunk) {
      const std::size_t b1 = std::min(nb, b0 + chunk);
      p.betas.assign(betas.begin() + b0, betas.begin() + b1);
      w.results.resize((b1 - b0) * nm);
      w.sums.resize((b1 - b0) * nm * points);
      w.analyser.analyse(prims.data() + c, 1 + longest, p, w.results.data(), w.sums.data());
      for (std::size_t b = b0; b < b1; ++b)
        for (std::size_t m = 0; m < nm; ++m) {
          const std::size_t r = (b - b0) * nm + m;
          study::OrganMeasures om;
          om.record = record.id;
          om.prim = c;
          om.acting = w.acting[m];
          om.age = prims[c].age;
          study::fillRingMeasures(w.results[r], w.sums.data() + r * points,
                                  static_cast<int>(points), prims[c].angle, om, ring);
          const std::size_t i = b * nm + m;
          if (keeps)
            w.measures[i].push_back(om);
          else if (om.informative)
            w.values[i].push_back({om.deviationDeg, om.shareBelow, om.ratio});
          else
            ++w.uninformative[i];
        }
    }
  }
}

// What the shard's output needs of record `r`'s analyses, from the scratch
// analyseRecord filled.
void holdRecord(const SweepJob& job, std::size_t shard, std::size_t r, Scratch& w,
                RecordHeld& out) {
  const study::StudyRecord& record = job.data.records[r];
  const std::size_t firstId = (shard - 1) * job.grid.setsPerShard() + 1;
  const bool keeps = keepsMeasures(job);
  const std::size_t sets = keeps ? w.measures.size() : w.values.size();
  std::size_t informative = 0;
  for (const auto& set : w.measures)
    for (const study::OrganMeasures& m : set) informative += m.informative != 0;
  for (const auto& set : w.values) informative += set.size();
  out.values.reserve(informative);
  out.lineEnd.reserve(sets);
  out.analysesEnd.reserve(sets);
  out.valuesEnd.reserve(sets);
  out.uninformative.reserve(sets);
  const std::string id = std::to_string(record.id);
  for (std::size_t i = 0; i < sets; ++i) {
    if (!keeps) {
      const std::vector<HeldValues>& values = w.values[i];
      remake(record.id, w.uninformative[i], values.data(), values.data() + values.size(),
             w.remade);
      out.values.insert(out.values.end(), values.begin(), values.end());
      out.uninformative.push_back(w.uninformative[i]);
    }
    const std::vector<study::OrganMeasures>& measures = keeps ? w.measures[i] : w.remade;
    out.lines += study::summaryCsvLine(study::summarize(measures, id, record.plant), false);
    out.lineEnd.push_back(out.lines.size());
    if (job.options.keepAnalyses) {
      const std::string prefix = std::to_string(firstId + i) + ",";
      for (const study::OrganMeasures& m : measures)
        out.analyses += prefix + study::measuresCsvLine(m, record.plant) + "\n";
    }
    out.analysesEnd.push_back(out.analyses.size());
    if (keeps) {
      std::size_t uninformative = 0;
      for (const study::OrganMeasures& m : measures) {
        if (m.informative)
          out.values.push_back({m.deviationDeg, m.shareBelow, m.ratio});
        else
          ++uninformative;
      }
      out.uninformative.push_back(uninformative);
    }
    out.valuesEnd.push_back(out.values.size());
  }
  if (job.options.nulls.any()) out.full = w.measures;
}

// The set's analyses again as measures, with what the pooled summary and the objective
// read of them: the same values in the same order, so the same medians.
void heldMeasures(const SweepJob& job, const std::vector<RecordHeld>& records, std::size_t i,
                  std::vector<std::vector<study::OrganMeasures>>& out) {
  out.resize(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    const RecordHeld& held = records[r];
    remake(job.data.records[r].id, held.uninformative[i], held.valuesBegin(i),
           held.valuesEndOf(i), out[r]);
  }
}

// Once every record of the shard is analysed, sets i0 .. i1 - 1 of it: their lines of
// sets.csv, records.csv and analyses.csv, their best set, and each set's values for the
// bootstrap (w.values, sized by startFinish). The held values are released with the
// shard's records once every set is finished (joinShard).
// `measures`: the worker's room for a set's measures, kept from task to task.
void finishSets(const SweepJob& job, std::size_t shard, ShardWork& w, std::size_t i0,
                std::size_t i1, const std::vector<int>& plantOf,
                std::vector<std::vector<study::OrganMeasures>>& measures, FinishedSets& out) {
  const SweepGrid& grid = job.grid;
  const std::size_t firstId = (shard - 1) * grid.setsPerShard() + 1;
  const Objective o = job.options.objective;
  const ObjectiveKind& kind = objectiveKind(o);
  const std::size_t nr = w.records.size();
  out.best = 0;
  out.bestValue = std::numeric_limits<double>::quiet_NaN();
  const study::NullOptions& nulls = job.options.nulls;
  study::StudyData setData;  // the nulls' study: the records under the set's parameters
  if (nulls.any()) setData = job.data;
  for (std::size_t i = i0; i < i1; ++i) {
    const std::size_t id = firstId + i;
    const std::string prefix = std::to_string(id) + ",";
    for (std::size_t r = 0; r < nr; ++r) {
      out.recordLines += prefix;
      out.recordLines += w.records[r].line(i);
      out.recordLines += '\n';
    }
    if (job.options.keepAnalyses)
      for (std::size_t r = 0; r < nr; ++r) out.analyses += w.records[r].analysesOf(i);
    std::vector<study::RecordSummary> rows;
    if (nulls.any()) {
      // The nulls need every measure of the set, and the records' own rows.
      measures.resize(nr);
      for (std::size_t r = 0; r < nr; ++r) measures[r] = std::move(w.records[r].full[i]);
      rows = study::summarizeStudy(job.data, measures);
      const SweepSet set = grid.set(id, job.base);
      setData.parameters.minPrims = set.minPrims;
      setData.parameters.maxPrims = set.maxPrims;
      setData.parameters.analysis = set.analysis;
      study::applyNulls(setData, measures, nulls, 1, {}, rows);
    } else {
      heldMeasures(job, w.records, i, measures);
      rows.push_back(study::summarizePooled(measures, plantOf, "all", "all"));
    }
    const study::RecordSummary& pooledRow = rows.back();
    std::string pooled = study::summaryCsvLine(pooledRow, nulls.columns());
    pooled = pooled.substr(pooled.find(',', pooled.find(',') + 1) + 1);  // after "all,all,"
    out.sets += prefix;
    for (const double v : grid.values(id)) out.sets += study::numberText(v) + ",";
    out.sets += pooled + "\n";
    const double value = setObjective(o, pooledRow);
    if (betterObjective(o, value, out.bestValue)) {
      out.best = id;
      out.bestValue = value;
    }
    if (w.values.empty()) continue;
    // A set left out as uninformative has no values, so it is no resample's best.
    WeightedValues& values = w.values[i];
    if (!std::isnan(value)) {
      std::size_t analyses = 0;
      for (const auto& record : measures) analyses += record.size();
      values.reserve(analyses, nr);
      for (std::size_t r = 0; r < nr; ++r)
        for (const study::OrganMeasures& m : measures[r])
          values.add(kind.ofAnalysis(m), static_cast<int>(r));
    }
    values.finish();
  }
}

// Before the finishing tasks of a shard, of `setsPerTask` sets each: room for their
// outputs and the sets' values. Returns the number of tasks.
std::size_t startFinish(const SweepJob& job, ShardWork& w, std::size_t resamples,
                        std::size_t setsPerTask) {
  const std::size_t per = job.grid.setsPerShard();
  w.values.assign(resamples ? per : 0, {});
  w.finished.assign((per + setsPerTask - 1) / setsPerTask, {});
  return w.finished.size();
}

// Once every set is finished: the shard's text in set order, its best set (taken in
// set order, so a tie keeps the lower id), and room for the resamples' best sets. The
// held values are gone; the shard then keeps its text and the bootstrap's values.
void joinShard(const Objective o, ShardWork& w, std::size_t resamples) {
  w.best = 0;
  w.bestValue = std::numeric_limits<double>::quiet_NaN();
  std::size_t sets = 0, recordLines = 0, analyses = 0;
  for (const FinishedSets& f : w.finished) {
    sets += f.sets.size();
    recordLines += f.recordLines.size();
    analyses += f.analyses.size();
  }
  w.sets.reserve(sets);
  w.recordLines.reserve(recordLines);
  w.analyses.reserve(analyses);
  for (FinishedSets& f : w.finished) {  // each task's text freed once taken, so it is not held twice
    w.sets += f.sets;
    w.recordLines += f.recordLines;
    w.analyses += f.analyses;
    std::string().swap(f.sets);
    std::string().swap(f.recordLines);
    std::string().swap(f.analyses);
    if (betterObjective(o, f.bestValue, w.bestValue)) {
      w.best = f.best;
      w.bestValue = f.bestValue;
    }
  }
  std::vector<FinishedSets>().swap(w.finished);
  std::vector<RecordHeld>().swap(w.records);
  w.resampleBest.assign(resamples, 0);
  w.resampleValue.assign(resamples, std::numeric_limits<double>::quiet_NaN());
}

// The shard's best set on resamples b0 .. b1 - 1, set by set in id order as the merge
// takes them, so a tie keeps the lower id.
void bootstrapShard(const SweepJob& job, std::size_t shard, ShardWork& w,
                    const std::vector<std::vector<int>>& resamples, std::size_t b0,
                    std::size_t b1) {
  const Objective o = job.options.objective;
  const std::size_t firstId = (shard - 1) * job.grid.setsPerShard() + 1;
  for (std::size_t i = 0; i < w.values.size(); ++i)
    for (std::size_t b = b0; b < b1; ++b) {
      const double v = w.values[i].median(resamples[b]);
      if (betterObjective(o, v, w.resampleValue[b])) {
        w.resampleBest[b] = firstId + i;
        w.resampleValue[b] = v;
      }
    }
}

std::string shardText(const SweepJob& job, const std::string& owner, std::size_t shard,
                      ShardWork& w) {
  ShardBody body;
  body.sets = std::move(w.sets);
  body.records = std::move(w.recordLines);
  body.analyses = std::move(w.analyses);
  if (w.best) body.best = std::to_string(w.best) + "," + study::numberText(w.bestValue) + "\n";
  for (std::size_t b = 0; b < w.resampleBest.size(); ++b)
    if (w.resampleBest[b])
      body.bootstrap += std::to_string(b) + "," + std::to_string(w.resampleBest[b]) + "," +
                        study::numberText(w.resampleValue[b]) + "\n";
  return shardFileText(job, owner, shard, body);
}

}  // namespace

std::string setsHeader(const SweepGrid& grid, const study::NullOptions& nulls) {
  std::string h = "set,";
  for (const SweepAxis& a : grid.axes()) h += a.key + ",";
  const std::string pooled = study::summaryCsvHeader(nulls.columns());
  return h + pooled.substr(pooled.find(',', pooled.find(',') + 1) + 1);  // after "record,plant,"
}

std::string recordsHeader() { return "set," + study::summaryCsvHeader(false); }

std::string analysesHeader() { return std::string("set,") + study::kMeasuresHeader; }

namespace {

double analysisCount(const SweepJob& job) {
  double n = 0;
  for (const study::StudyRecord& r : job.data.records) n += static_cast<double>(r.prims.size());
  return n;
}

std::string gigabytes(double bytes) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

// This machine's memory, or the process's limit of address space or data when lower.
double memoryBound() {
  double bound = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      bound = std::min(bound, static_cast<double>(limit.rlim_cur));
  }
  return bound;
}

// The bytes a shard in work holds per analysis of each of its sets, at the most: the
// three values kept of it and, while the bootstrap's values are made from them, its
// value and record there; with --keep-analyses also its line of analyses.csv, held
// until the shard's file is written, and the file's copy of it.
double heldPerAnalysis(const SweepJob& job) {
  double bytes = sizeof(HeldValues) + sizeof(std::pair<double, int>);
  if (job.options.keepAnalyses) bytes += 2 * kAnalysisLineBytes;
  if (job.options.nulls.any()) bytes += sizeof(study::OrganMeasures);  // the nulls' measures
  return bytes;
}

double bootstrapMemory(const SweepJob& job) {
  return static_cast<double>(job.options.bootstrap) *
         static_cast<double>(job.data.records.size()) * sizeof(int);
}

}  // namespace

double shardMemory(const SweepJob& job, std::size_t shardsInWork) {
  return bootstrapMemory(job) + static_cast<double>(shardsInWork) *
                                    static_cast<double>(job.grid.setsPerShard()) *
                                    analysisCount(job) * heldPerAnalysis(job);
}

void checkShardMemory(const SweepJob& job, std::size_t shardsInWork) {
  const double need = shardMemory(job, shardsInWork), bound = memoryBound();
  if (need <= bound) return;
  const double weights = bootstrapMemory(job);
  throw study::StudyError(
      "the sweep would hold " + gigabytes(need) + " at once, more than the " + gigabytes(bound) +
      " this process may use (" + gigabytes(weights) + " of bootstrap weights: " +
      std::to_string(job.options.bootstrap) + " resamples x " +
      std::to_string(job.data.records.size()) + " records; " + gigabytes(need - weights) +
      " of measures: " + std::to_string(job.grid.setsPerShard()) + " sets per shard x " +
      study::numberText(analysisCount(job)) + " organs x " + std::to_string(shardsInWork) +
      " shards in work at once); use fewer --bootstrap resamples, fewer --jobs, or fewer beta and MaxPrims "
      "values");
}

namespace {

// The tasks of computeShards, handed out by one lock: a shard's finishing and resample
// tasks first (they finish a shard and free its memory), then the next (shard, record)
// task, a new shard only while fewer than `bound` are in work. A shard's records are
// handed out largest first, so that its last tasks are short ones. A worker with
// nothing to take waits for a shard to finish its records or its file.
class ShardTasks {
 public:
  struct Task {
    enum Kind { Record, Finish, Resamples, None } kind = None;
    std::size_t shard = 0;  // index into the shards computed
    // The record; the sets first .. last - 1; or the resamples first .. last - 1.
    std::size_t first = 0, last = 0;
  };

  // `order`: the records in the order handed out.
  ShardTasks(std::size_t shards, std::vector<std::size_t> order, std::size_t bound)
      : shards_(shards), order_(std::move(order)), bound_(std::max<std::size_t>(1, bound)) {}

  // The next task, or None when everything is handed out and done (or stopped).
  Task take() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopped_) return {};
      if (!urgent_.empty()) {
        const Task t = urgent_.front();
        urgent_.pop_front();
        return t;
      }
      if (nextShard_ < shards_ && (nextRecord_ > 0 || inWork_ < bound_)) {
        if (nextRecord_ == 0) ++inWork_;
        const std::size_t r = order_[nextRecord_];
        Task t{Task::Record, nextShard_, r, r + 1};
        if (++nextRecord_ == order_.size()) {
          nextRecord_ = 0;
          ++nextShard_;
        }
        return t;
      }
      if (nextShard_ == shards_ && inWork_ == 0) return {};
      wake_.wait(lock);
    }
  }
  // Tasks of `kind` for shard `shard` over 0 .. count - 1, `per` at a time.
  void add(Task::Kind kind, std::size_t shard, std::size_t count, std::size_t per) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t b = 0; b < count; b += per)
        urgent_.push_back({kind, shard, b, std::min(count, b + per)});
    }
    wake_.notify_all();
  }
  void shardDone() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --inWork_;
    }
    wake_.notify_all();
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  const std::size_t shards_;
  const std::vector<std::size_t> order_;
  const std::size_t bound_;
  std::size_t nextShard_ = 0, nextRecord_ = 0, inWork_ = 0;
  std::deque<Task> urgent_;  // finishing and resample tasks, in the order added
  bool stopped_ = false;
};

// The records by their organs, most first (the analyses of a record grow with them),
// ties in record order.
std::vector<std::size_t> largestFirst(const std::vector<study::StudyRecord>& records) {
  std::vector<std::size_t> order(records.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return records[a].prims.size() > records[b].prims.size();
  });
  return order;
}

}  // namespace

double shardSeconds(const SweepJob& job, double budget) {
  const std::size_t nr = job.data.records.size();
  const double organs = analysisCount(job);
  if (nr == 0 || organs == 0) return 0;
  Scratch w;
  double done = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  for (std::size_t r = 0; r < nr; ++r) {
    analyseRecord(job, 1, job.data.records[r], w);
    RecordHeld held;
    holdRecord(job, 1, r, w, held);
    done += static_cast<double>(job.data.records[r].prims.size());
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= budget) break;
  }
  return done > 0 ? elapsed * organs / done : 0;
}

ShardRun computeShards(const SweepJob& job, const std::vector<std::size_t>& shards, int jobs,
                       const std::function<void(std::size_t)>& progress, std::size_t stopAfter) {
  ShardRun run;
  const std::size_t nr = job.data.records.size();
  if (shards.empty() || nr == 0) return run;
  jobs = std::clamp(study::jobCount(jobs), 1, study::kMostJobs);
  const std::size_t inWork = std::min<std::size_t>(static_cast<std::size_t>(jobs), shards.size());
  checkShardMemory(job, inWork);
  const std::size_t nb = static_cast<std::size_t>(job.options.bootstrap);
  std::vector<std::vector<int>> resamples(nb);
  const std::vector<int> units = study::plantUnits(job.data.records);
  for (std::size_t b = 0; b < nb; ++b)
    resamples[b] = bootstrapWeights(job.options.seed, static_cast<int>(b), units);

  // A shard's work exists from its first record task to its file: at most `inWork` at once.
  std::vector<std::unique_ptr<ShardWork>> work(shards.size());
  std::mutex workMutex;  // guards the counts of ShardWork
  ShardTasks tasks(shards.size(), largestFirst(job.data.records), inWork);
  std::vector<Scratch> scratch(static_cast<std::size_t>(jobs));
  std::atomic<std::size_t> written{0}, analysed{0};
  const std::string owner = shardOwner(job);
  const std::size_t setsPerTask = perTask(job.grid.setsPerShard(), jobs);
  const std::size_t resamplesPerTask = perTask(nb, jobs, kLeastResamplesPerTask);

  auto write = [&](std::size_t si) {
    const std::string text = shardText(job, owner, shards[si], *work[si]);
    work[si].reset();
    writeFileAtomically(shardPath(job, shards[si]), text);
    if (written.fetch_add(1) + 1 == stopAfter) ::kill(::getpid(), SIGKILL);
    tasks.shardDone();
  };
  // After the shard's last finishing task: its resamples, or its file at once.
  auto joined = [&](std::size_t si) {
    ShardWork& shard = *work[si];
    joinShard(job.options.objective, shard, nb);
    shard.tasksLeft = (nb + resamplesPerTask - 1) / resamplesPerTask;
    if (nb == 0)
      write(si);
    else
      tasks.add(ShardTasks::Task::Resamples, si, nb, resamplesPerTask);
  };
  auto perform = [&](const ShardTasks::Task& t, Scratch& w) {
    if (t.kind == ShardTasks::Task::Record) {
      ShardWork* shard;
      {
        std::lock_guard<std::mutex> lock(workMutex);
        if (!work[t.shard]) {
          work[t.shard] = std::make_unique<ShardWork>();
          work[t.shard]->records.resize(nr);
          work[t.shard]->remaining = nr;
        }
        shard = work[t.shard].get();
      }
      analyseRecord(job, shards[t.shard], job.data.records[t.first], w);
      // Made apart and moved in once: the shard's records lie side by side, and other
      // threads write theirs meanwhile (a line shared and written by two is slow).
      RecordHeld held;
      holdRecord(job, shards[t.shard], t.first, w, held);
      shard->records[t.first] = std::move(held);
      analysed.fetch_add(1);
      {
        std::lock_guard<std::mutex> lock(workMutex);
        if (--shard->remaining != 0) return;
      }
      // The shard's last record: its sets are finished on every thread.
      shard->finishLeft = startFinish(job, *shard, nb, setsPerTask);
      tasks.add(ShardTasks::Task::Finish, t.shard, job.grid.setsPerShard(), setsPerTask);
      return;
    }
    ShardWork& shard = *work[t.shard];
    if (t.kind == ShardTasks::Task::Finish) {
      FinishedSets finished;  // moved in once, as a record's held values are
      finishSets(job, shards[t.shard], shard, t.first, t.last, units, w.setMeasures, finished);
      shard.finished[t.first / setsPerTask] = std::move(finished);
      {
        std::lock_guard<std::mutex> lock(workMutex);
        if (--shard.finishLeft != 0) return;
      }
      joined(t.shard);
      return;
    }
    bootstrapShard(job, shards[t.shard], shard, resamples, t.first, t.last);
    {
      std::lock_guard<std::mutex> lock(workMutex);
      if (--shard.tasksLeft != 0) return;
    }
    write(t.shard);
  };

  study::runTasks(
      static_cast<std::size_t>(jobs), jobs,
      [&](std::size_t, int worker) {
        try {
          for (ShardTasks::Task t = tasks.take(); t.kind != ShardTasks::Task::None; t = tasks.take())
            perform(t, scratch[static_cast<std::size_t>(worker)]);
        } catch (...) {
          tasks.stop();
          throw;
        }
      },
      progress ? std::function<void(std::size_t)>([&](std::size_t) {
        try {
          progress(analysed.load());
        } catch (...) {
          tasks.stop();
          throw;
        }
      })
               : std::function<void(std::size_t)>());
  run.computed = written;
  return run;
}

}  // namespace sweep
