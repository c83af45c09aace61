#include "sweep_merge.h"

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "messages.h"
#include "number_text.h"
#include "record_summary.h"
#include "sweep_files.h"
#include "sweep_heatmap.h"
#include "sweep_shard.h"

namespace sweep {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ShardSections {
  std::string sets, records, analyses, best, bootstrap;
};

ShardSections readShard(const SweepJob& job, std::size_t shard) {
  const std::string path = shardPath(job, shard);
  const std::string text = readWholeFile(path);
  const std::string head = "qorstudy sweep shard " + std::to_string(shard) + "\n";
  const auto damaged = [&](const std::string& why) {
    return study::StudyError(path + " is damaged (" + why + "); remove it and run the sweep " +
                             "again to compute it anew");
  };
  if (text.rfind(head, 0) != 0) throw damaged("its first line is not '" + head.substr(0, head.size() - 1) + "'");
  if (text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0) throw damaged("it does not end with 'end'");
  ShardSections s;
  std::string* into = nullptr;
  std::istringstream in(text.substr(head.size(), text.size() - head.size() - 4));
  for (std::string line; std::getline(in, line);) {
    if (line == "[sets]") into = &s.sets;
    else if (line == "[records]") into = &s.records;
    else if (line == "[analyses]") into = &s.analyses;
    else if (line == "[best]") into = &s.best;
    else if (line == "[bootstrap]") into = &s.bootstrap;
    else if (!into) throw damaged("a line before its first section");
    else *into += line + "\n";
  }
  return s;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

double number(const std::string& text) {
  const auto v = study::parseNumber(text);
  return v ? *v : kNaN;
}

// Column of the objective in a sets.csv line: set, the swept values, analyses, then
// median_abs_deviation_deg, within_20_deg, median_share_below, median_ratio.
std::size_t objectiveColumn(const SweepGrid& grid, Objective o) {
  const std::size_t first = 1 + grid.axes().size() + 1;
  switch (o) {
    case Objective::MedianAbsDeviationDeg: return first;
    case Objective::MedianShareBelow: return first + 2;
    case Objective::MedianRatio: return first + 3;
  }
  return first;
}

std::string interval(double low, double high) {
  if (std::isnan(low)) return "no interval";
  return "95 % " + study::numberText(low) + " to " + study::numberText(high);
}

}  // namespace

std::string idRuns(const std::vector<std::size_t>& ids, std::size_t shown) {
  std::string out;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    if (runs++ == shown) return out + ", ...";
    out += (out.empty() ? "" : ", ") + std::to_string(ids[i]) +
           (j > i ? "-" + std::to_string(ids[j]) : "");
    i = j + 1;
  }
  return out;
}

MergedSweep mergeSweep(const SweepJob& job, bool heatmaps) {
  const SweepGrid& grid = job.grid;
  const std::size_t shards = grid.shardCount();
  const std::vector<std::size_t> missing = missingShards(job, 1, shards);
  if (!missing.empty())
    throw study::StudyError(std::to_string(missing.size()) + " of " + std::to_string(shards) +
                            " shards are missing: " + idRuns(missing) +
                            "; compute them with the sweep command again (it resumes) or "
                            "qorstudy sweep-shard " + job.out + " ID");

  AtomicFile sets(job.out + "/sets.csv"), records(job.out + "/records.csv");
  std::unique_ptr<AtomicFile> analyses;
  if (job.options.keepAnalyses) {
    analyses = std::make_unique<AtomicFile>(job.out + "/analyses.csv");
    analyses->write(analysesHeader() + "\n");
  }
  sets.write(setsHeader(grid) + "\n");
  records.write(recordsHeader() + "\n");

  const std::size_t column = objectiveColumn(grid, job.options.objective);
  std::vector<double> objective(grid.setCount() + 1, kNaN);
  MergedSweep merged;
  merged.value = kNaN;
  const int nb = job.options.bootstrap;
  std::vector<std::size_t> resampleBest(nb, 0);
  std::vector<double> resampleValue(nb, kNaN);
  for (std::size_t s = 1; s <= shards; ++s) {
    const ShardSections sh = readShard(job, s);
    sets.write(sh.sets);
    records.write(sh.records);
    if (analyses) analyses->write(sh.analyses);
    std::istringstream setLines(sh.sets);
    for (std::string line; std::getline(setLines, line);) {
      const std::vector<std::string> f = fields(line);
      if (f.size() > column) objective[std::stoull(f[0])] = number(f[column]);
    }
    // Shards come in set order, so a strict comparison keeps the lower id on a tie.
    std::istringstream best(sh.best);
    for (std::string line; std::getline(best, line);) {
      const std::vector<std::string> f = fields(line);
      const double v = number(f[1]);
      if (merged.best == 0 || v < merged.value) {
        merged.best = std::stoull(f[0]);
        merged.value = v;
      }
    }
    std::istringstream boot(sh.bootstrap);
    for (std::string line; std::getline(boot, line);) {
      const std::vector<std::string> f = fields(line);
      const std::size_t b = std::stoull(f[0]);
      const double v = number(f[2]);
      if (b >= resampleBest.size()) continue;
      if (resampleBest[b] == 0 || v < resampleValue[b]) {
        resampleBest[b] = std::stoull(f[1]);
        resampleValue[b] = v;
      }
    }
  }

  const std::size_t axes = grid.axes().size();
  merged.low.assign(axes, kNaN);
  merged.high.assign(axes, kNaN);
  std::vector<std::vector<double>> drawn(axes);
  for (const std::size_t id : resampleBest) {
    if (id == 0) continue;
    ++merged.resamples;
    const std::vector<double> v = grid.values(id);
    for (std::size_t a = 0; a < axes; ++a) drawn[a].push_back(v[a]);
  }
  for (std::size_t a = 0; a < axes && merged.resamples > 0; ++a) {
    merged.low[a] = study::quantile(drawn[a], 0.025);
    merged.high[a] = study::quantile(drawn[a], 0.975);
  }

  std::string bestHeader = "set,objective,value,resamples";
  std::string bestRow;
  const std::string name = objectiveName(job.options.objective);
  if (merged.best) {
    merged.values = grid.values(merged.best);
    bestRow = std::to_string(merged.best) + "," + name + "," + study::numberText(merged.value) +
              "," + std::to_string(merged.resamples);
    merged.summary = "best set " + std::to_string(merged.best) + " of " +
                     std::to_string(grid.setCount()) + " (" + name + " " +
                     study::numberText(merged.value) + "):";
    for (std::size_t a = 0; a < axes; ++a) {
      const std::string& key = grid.axes()[a].key;
      bestHeader += "," + key + "," + key + "_low," + key + "_high";
      bestRow += "," + study::numberText(merged.values[a]) + "," +
                 study::numberText(merged.low[a]) + "," + study::numberText(merged.high[a]);
      merged.summary += std::string(a ? "," : "") + " " + key + " " +
                        study::numberText(merged.values[a]) + " (" +
                        interval(merged.low[a], merged.high[a]) + ")";
    }
    merged.summary += "; intervals from " + std::to_string(merged.resamples) +
                      " bootstrap resamples of " + std::to_string(job.data.records.size()) +
                      " records";
  } else {
    merged.summary = "no best set: " + name + " is undefined for every set (no analyses?)";
  }
  writeFileAtomically(job.out + "/best.csv", bestHeader + "\n" + (bestRow.empty() ? "" : bestRow + "\n"));
  sets.commit();
  records.commit();
  if (analyses) analyses->commit();
  if (heatmaps && merged.best) drawHeatmaps(job, objective, merged.best);
  merged.leftTemporaries =
      removeLeftTemporaries(job.out + "/shards") + removeLeftTemporaries(job.out);
  return merged;
}

}  // namespace sweep
