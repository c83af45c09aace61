#pragma once
// Fits on resampled and partial data: the bootstrap over plants (each replicate draws
// as many plants as there are, with replacement, every record of a drawn plant with
// it), each refitted from the full data's estimate without intervals.
//
// Random numbers: replicate b draws from a stream of its own, from the seed and b, so
// the intervals do not depend on the number of threads.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "study/inference/fit.h"

namespace study::inference {

// The plants of the records (records.csv's names; a record without one is a plant of
// its own), each with the indices of its records, in order of first appearance.
struct Plant {
  std::string name;
  std::vector<std::size_t> records;
};
std::vector<Plant> plantsOf(const std::vector<StudyRecord>& records);

struct BootstrapResult {
  std::array<double, kFieldParameters> low{}, high{};  // 2.5 % and 97.5 % percentiles
  int replicates = 0;
  int unconverged = 0;  // replicates whose search did not converge
};

BootstrapResult bootstrapPlants(const FieldLikelihood& likelihood, const FitSettings& s,
                                const FieldParameters& estimate, int replicates,
                                std::uint64_t seed,
                                const std::function<void(std::size_t)>& done = {});

// Each plant fitted apart, from the full data's estimate without intervals:
// plant,organs,log_likelihood,alpha,beta,Distance,temperature,lapse,converged.
std::string perPlantCsvText(const FieldLikelihood& likelihood, const FitSettings& s,
                            const FieldParameters& estimate,
                            const std::function<void(std::size_t)>& done = {});

// Cross-validation by plant: for each plant, the field and the clock fitted on every
// other plant and scored on the one left out (the clock's sign for it chosen on its own
// organs, as one sign per plant is part of the clock):
// plant,organs,field_log_likelihood,clock_log_likelihood, then a row "all" of the sums.
std::string leaveOneOutCsvText(const FieldLikelihood& likelihood, const FitSettings& s,
                               const FieldParameters& estimate,
                               const std::function<void(std::size_t)>& done = {});

// The q-quantile of `v` (sorted here), interpolating between order statistics: the
// value at (n - 1) q.
double quantile(std::vector<double> v, double q);

}  // namespace study::inference
