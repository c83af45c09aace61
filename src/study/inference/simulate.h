#pragma once
// Stems grown from the field model: organ by organ from the base up, each new organ
// placed by a draw from the placement law (placement_law.h) given the organs already
// there, the same window of older organs acting on it as the analysis takes (at most
// MaxPrims, the nearest in age), ages one plastochron apart.
//
// The draw: with probability `lapse` an angle uniform on [0, 2 pi); otherwise a ring
// point k with probability exp(-S(k) / T) / sum, then an angle uniform on the arc of
// 2 pi / points around its ring angle (T = 0: the least-inhibited ring point itself).
// This is the law with the same ring-point rule that the likelihood takes for Z.
// With `permutations` P, each pair of consecutive organs (from the base, pairs not
// overlapping) is swapped in the recorded order with probability P: walking up from the
// base, the pair at i, i + 1 is swapped with probability P and the walk goes on at i + 2,
// else at i + 1. A share 2P / (1 + P) of the organs ends out of place on long stems
// (18.2 % at P = 0.1), a little less on short ones, whose last organ has no pair above it.
//
// Random numbers: each plant has a stream of its own, derived from the seed and the
// plant's index, so the stems do not depend on the number of threads.

#include <cstdint>
#include <string>
#include <vector>

#include "study/inference/likelihood.h"
#include "study/measure/study_parameters.h"

namespace study::inference {

struct SimulationSettings {
  int plants = 1;
  int organs = 2;            // per plant
  double temperature = 0;    // 0: always at the least
  double lapse = 0;
  double permutations = 0;   // probability of swapping each pair met from the base
  double plastochron = 1;    // age between consecutive organs
  double plastochronSd = 0;  // standard deviation of each plastochron (kept above 0)
  std::uint64_t seed = 1;
};

struct SimulatedOrgan {
  int truePosition = 0;  // 0 at the base, in the order the organs were made
  double age = 0;        // time since the organ was made, at the end; the last is 0
  double angle = 0;      // radians, on [0, 2 pi)
};

struct SimulatedPlant {
  std::string name;                    // plant_001, ...
  std::vector<SimulatedOrgan> organs;  // in the recorded order, base first
};

// Throws StudyError for settings out of range.
std::vector<SimulatedPlant> simulateStems(const StudyParameters& p,
                                          const SimulationSettings& s, int jobs);

// The long table `qorstudy import` reads: PlantID,angles,Internodes, base first, each
// divergence in degrees from one recorded organ to the next, counter-clockwise on
// [0, 360), with the model's 6.283 radians to the turn (so that import gives back the
// simulated angles); internodes empty.
std::string stemsTableText(const std::vector<SimulatedPlant>& plants);

// plant,recorded_position,true_position,age,angle_deg and the settings, one row per organ.
std::string truthTableText(const std::vector<SimulatedPlant>& plants, const StudyParameters& p,
                           const SimulationSettings& s);

}  // namespace study::inference
