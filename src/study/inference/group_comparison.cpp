/*
 * Labels each record with a group read from a table, then fits the field model to each group's
 * records apart and tests those fits against one shared fit. The map from recordGroups is what
 * compareGroups looks records up in, and an id missing from it makes at() throw. The caller's
 * shared fit serves as the start of each group's search, as the value the separate fits are
 * compared with, and as the table's last row.
 */
#include "study/inference/group_comparison.h"

#include <boost/math/distributions/chi_squared.hpp>

#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "study/number_text.h"
#include "study/task_pool.h"

namespace study::inference {

std::map<int, std::string> recordGroups(const std::string& recordsCsv, const std::string& column,
                                        const std::vector<StudyRecord>& records) {
  const DelimitedTable table = readDelimitedTable(recordsCsv, kRecordNamesLimit);
  std::size_t idColumn = table.header.size(), groupColumn = table.header.size();
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (table.header[i] == "record") idColumn = i;
    if (table.header[i] == column) groupColumn = i;
  }
  if (idColumn == table.header.size()) throw StudyError(recordsCsv + ": no record column");
  if (groupColumn == table.header.size())
    throw StudyError(recordsCsv + ": no column " + column + " for --group");
  std::map<int, std::string> groups;
  // Short rows, ids that are not numbers and missing values are passed over here; they matter only
  // if a record of `records` then ends up without a label. A repeated id takes its last usable
  // row.
  for (const TextLine& line : table.rows) {
    if (line.fields.size() <= std::max(idColumn, groupColumn)) continue;
    const std::optional<double> id = parseNumber(line.fields[idColumn]);
    if (id && !isMissing(line.fields[groupColumn]))
      groups[static_cast<int>(*id)] = line.fields[groupColumn];
  }
  for (const StudyRecord& r : records)
    if (!groups.count(r.id))
      throw StudyError(recordsCsv + ": record " + std::to_string(r.id) + " has no value in " +
                       column);
  return groups;
}

GroupTest compareGroups(const FieldLikelihood& likelihood, const FitSettings& s,
                        const FitResult& shared, const std::map<int, std::string>& groups) {
  // Order of first appearance among the records. The map sorts by name instead, so `names` alone
  // sets the index g shared by the tasks, the fits and the rows.
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::size_t>> members;
  const auto& records = likelihood.records();
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::string& g = groups.at(records[r].id);
    if (!members.count(g)) names.push_back(g);
    members[g].push_back(r);
  }
  const int jobs = jobCount(s.jobs);
  // A fit changes its likelihood's weights and stored rings, so each worker has a copy. One job
  // per copy keeps the threads from multiplying.
  std::vector<FieldLikelihood> workers(static_cast<std::size_t>(jobs), likelihood);
  for (FieldLikelihood& w : workers) w.setJobs(1);
  std::vector<FitResult> fits(names.size());
  runTasks(names.size(), jobs, [&](std::size_t g, int worker) {
    FieldLikelihood& l = workers[static_cast<std::size_t>(worker)];
    // Each name is already a key, so operator[] inserts nothing and the threads only read the map.
    l.useRecords(members[names[g]]);
    fits[g] = refitField(l, s, shared.best);
  });
  GroupTest t;
  t.csv = "group,records,organs,log_likelihood,alpha,beta,Distance,temperature,lapse,converged\n";
  auto row = [](const std::string& name, std::size_t n, const FitResult& f) {
    std::string line = csvField(name) + "," + std::to_string(n) + "," +
                       std::to_string(f.value.used) + "," + numberText(f.value.logLikelihood);
    for (int i = 0; i < kFieldParameters; ++i) line += "," + numberText(parameterValue(f.best, i));
    return line + "," + (f.converged ? "1" : "0") + "\n";
  };
  double separate = 0;
  for (std::size_t g = 0; g < names.size(); ++g) {
    t.csv += row(names[g], members[names[g]].size(), fits[g]);
    // The objective also charges for uninformative organs, which keeps fits that leave out
    // different organs comparable.
    separate += fits[g].value.objective;
    if (!fits[g].converged)
      t.warnings.push_back("group " + names[g] + ": the search did not converge");
  }
  t.csv += row("shared", records.size(), shared);
  // A separate fit can only be as good as the shared one on its group; a statistic
  // below 0 is a search that stopped short, and counts as 0.
  t.statistic = std::max(0.0, 2 * (separate - shared.value.objective));
  // Three groups with five free parameters give (3 - 1) x 5 = 10. One group, or no free parameter,
  // gives 0, for which p stays 1 without asking for a distribution.
  t.df = static_cast<int>(names.size() - 1) * shared.freeParameters;
  t.p = t.df > 0 ? boost::math::cdf(boost::math::complement(
                       boost::math::chi_squared(t.df), t.statistic))
                 : 1.0;
  return t;
}

}  // namespace study::inference
