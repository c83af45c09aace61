#pragma once
// Groups of records (a column of records.csv, e.g. genotype) fitted apart, and the
// likelihood-ratio test of one set of parameters shared by all groups against a set per
// group: LR = 2 (sum of the groups' log L - the shared log L), referred to a chi-square
// with (groups - 1) x free parameters degrees of freedom. Each group's fit starts from
// the shared estimate, without intervals.

#include <map>
#include <string>
#include <vector>

#include "study/inference/fit.h"

namespace study::inference {

// record id -> its value in `column` of DIR/records.csv. Throws StudyError for a
// missing file or column, and for a record of `records` without a value.
std::map<int, std::string> recordGroups(const std::string& recordsCsv, const std::string& column,
                                        const std::vector<StudyRecord>& records);

struct GroupTest {
  double statistic = 0;  // LR
  int df = 0;
  double p = 1;
  std::string csv;  // group,records,organs,log_likelihood,alpha,...,lapse,converged; then "shared"
  std::vector<std::string> warnings;  // groups whose search did not converge
};

GroupTest compareGroups(const FieldLikelihood& likelihood, const FitSettings& s,
                        const FitResult& shared, const std::map<int, std::string>& groups);

}  // namespace study::inference
