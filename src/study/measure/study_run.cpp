/*
 * Runs a study from a model directory to its finished summary rows. loadStudy reads parameters and
 * records, measureStudy measures each record in parallel, and the summaries and the CSV text are
 * made from those measures, matched to their records by index. applyNulls then fills the null
 * model columns of rows that already exist. Those rows must be in the order summarizeStudy gives,
 * records first and the pooled row last.
 */
#include "study/measure/study_run.h"

#include <algorithm>

#include <cmath>

#include "study/nulls/clock_null.h"
#include "study/import/imported_divergences.h"
#include "study/nulls/multiple_testing.h"
#include "study/nulls/null_model.h"
#include "study/nulls/position_null.h"
#include "study/measure/record_measures.h"
#include "study/task_pool.h"

namespace study {

StudyData loadStudy(const std::string& dir, const Overrides& overrides, const Notes& notes,
                    bool parameterNotes) {
  StudyData data;
  data.dir = dir;
  // Has to come first: the parameters name the input file that the records are read from.
  data.parameters = readStudyParameters(dir, overrides);
  data.records = readDirectoryRecords(dir, data.parameters.inFile, notes);
  // parameterNotes silences only these warnings; notes from reading the records are passed on
  // regardless.
  if (notes && parameterNotes)
    for (const std::string& w : parameterWarnings(data.parameters)) notes(w);
  return data;
}

std::vector<std::vector<OrganMeasures>> measureStudy(
    const StudyData& data, int jobs, const std::function<void(std::size_t)>& progress) {
  // Given its full size before the tasks start, so each task writes to its own slot and the result
  // keeps the records' order whichever finishes first.
  std::vector<std::vector<OrganMeasures>> measures(data.records.size());
  // No more workers (each with its scratch space) than records.
  jobs = static_cast<int>(std::min<std::size_t>(jobCount(jobs), std::max<std::size_t>(data.records.size(), 1)));
  // One measurer per worker, picked by worker number, because a measurer's scratch space cannot be
  // shared between threads.
  std::vector<RecordMeasurer> measurers(jobs);
  runTasks(
      data.records.size(), jobs,
      [&](std::size_t i, int worker) {
        const StudyRecord& r = data.records[i];
        measurers[worker].measure(r.prims, r.id, data.parameters, measures[i]);
      },
      progress);
  return measures;
}

std::string measuresCsvText(const StudyData& data,
                            const std::vector<std::vector<OrganMeasures>>& measures,
                            const ExtraColumn& extra) {
  // With an empty name, extra.field is not called and may be left unset.
  const bool more = !extra.name.empty();
  std::string text = std::string(kMeasuresHeader) + "," + kDivergenceColumns +
                     (more ? "," + extra.name : std::string()) + "\n";
  for (std::size_t i = 0; i < measures.size(); ++i)
    for (const OrganMeasures& m : measures[i])
      text += measuresCsvLine(m, data.records[i].plant) + "," +
              divergenceFields(data.records[i], m.prim) +
              (more ? "," + extra.field(i, m) : std::string()) + "\n";
  return text;
}

std::vector<RecordSummary> summarizeStudy(const StudyData& data,
                                          const std::vector<std::vector<OrganMeasures>>& measures) {
  std::vector<RecordSummary> rows;
  for (std::size_t i = 0; i < data.records.size(); ++i)
    rows.push_back(summarize(measures[i], std::to_string(data.records[i].id),
                             data.records[i].plant));
  // fillQ relies on this pooled row being last.
  rows.push_back(summarizePooled(measures, plantUnits(data.records), "all", "all"));
  return rows;
}

std::vector<RecordSummary> summarizeGroups(const StudyData& data,
                                           const std::vector<std::vector<OrganMeasures>>& measures) {
  // Numbered over all records, so the records of one split plant keep the same unit inside a
  // group.
  const std::vector<int> units = plantUnits(data.records);
  std::vector<std::string> names;
  std::vector<std::vector<std::vector<OrganMeasures>>> members;
  std::vector<std::vector<int>> memberPlants;
  for (std::size_t i = 0; i < data.records.size(); ++i) {
    const std::string& g = data.records[i].group;
    if (g.empty()) continue;
    // The position of the group's name, or names.size() for a new group. Groups "a", "", "b", "a"
    // give names {a, b}; the first and last record go to a, and the second is left out.
    std::size_t k = static_cast<std::size_t>(std::find(names.begin(), names.end(), g) - names.begin());
    if (k == names.size()) {
      names.push_back(g);
      members.emplace_back();
      memberPlants.emplace_back();
    }
    // Pushed together with the plant, since summarizePooled pairs the two lists by index.
    members[k].push_back(measures[i]);
    memberPlants[k].push_back(units[i]);
  }
  std::vector<RecordSummary> rows;
  for (std::size_t g = 0; g < names.size(); ++g) {
    rows.push_back(summarizePooled(members[g], memberPlants[g], "group", names[g]));
  }
  return rows;
}

SummaryColumns NullOptions::columns() const {
  SummaryColumns c;
  c.position = position;
  c.shuffle = shuffle;
  c.golden = golden;
  return c;
}

bool NullOptions::add(const std::string& kind) {
  // An unknown kind leaves the flags as they were and returns false; a known one is switched on
  // beside those already set.
  bool* flag = kind == "position" ? &position
               : kind == "shuffle" ? &shuffle
               : kind == "golden"  ? &golden
                                   : nullptr;
  if (flag) *flag = true;
  return flag != nullptr;
}

namespace {

// The q-values of one p column over the records' rows.
void fillQ(std::vector<RecordSummary>& summaries, double RecordSummary::*p, double RecordSummary::*q) {
  std::vector<double> ps;
  // Stops before the pooled row: three records and the pooled row give three p-values. Writing i +
  // 1 on the left avoids the unsigned wrap of size() - 1 on an empty list.
  for (std::size_t i = 0; i + 1 < summaries.size(); ++i) ps.push_back(summaries[i].*p);
  const std::vector<double> qs = benjaminiHochberg(ps);
  for (std::size_t i = 0; i < qs.size(); ++i) summaries[i].*q = qs[i];
  // The pooled row is not among the corrected tests, so it has no q. The list must not be empty
  // here.
  summaries.back().*q = NAN;
}

}  // namespace

// In each block the null writes its p column before fillQ reads it.
void applyNulls(const StudyData& data, const std::vector<std::vector<OrganMeasures>>& measures,
                const NullOptions& nulls, int jobs, const Notes& notes,
                std::vector<RecordSummary>& summaries,
                const std::function<void(std::size_t)>& progress, NullModel* shuffled) {
  if (nulls.position) {
    applyPositionNull(measures, summaries);
    fillQ(summaries, &RecordSummary::pPosition, &RecordSummary::qPosition);
  }
  if (nulls.shuffle) {
    NullModel null = runNullModel(data, nulls.shuffles, nulls.seed, jobs, notes, progress);
    applyNullModel(null, data, measures, summaries);
    // Moved out only after applyNullModel has used it. When the shuffle null is not run, the
    // caller's object stays untouched.
    if (shuffled) *shuffled = std::move(null);
    fillQ(summaries, &RecordSummary::pShuffle, &RecordSummary::qShuffle);
  }
  if (nulls.golden) {
    applyClockNull(data, measures, summaries);
    fillQ(summaries, &RecordSummary::pGolden, &RecordSummary::qGolden);
  }
}

}  // namespace study
