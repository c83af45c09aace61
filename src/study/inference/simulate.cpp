/*
 * Grows artificial stems and writes them as two tables, one for import and one with the true
 * values behind it. simulateStems checks the settings, then runs growPlant once per plant, with an
 * analyser for each worker and a random stream for each plant. growPlant alternates between
 * analysing the organs present and letting drawAngle place the next one, so each angle depends on
 * those before it. Recording order is disturbed only after the whole stem is grown, which leaves
 * the angles untouched.
 */
#include "study/inference/simulate.h"

#include <cmath>

#include "core/analysis.h"
#include "core/constants.h"
#include "study/number_text.h"
#include "study/nulls/shuffle_random.h"
#include "study/task_pool.h"

namespace study::inference {

namespace {

// Uniform on [0, 1), 53 random bits.
double uniform(ShuffleRandom& random) {
  // An integer below 2^53 fits a double exactly, so the scaled value cannot round up to 1.
  return static_cast<double>(random.next() >> 11) * 0x1.0p-53;
}

double wrapCircle(double a) {
  a = std::fmod(a, kCircle);
  // fmod keeps the sign of its argument, so a negative remainder needs one turn more: -1 becomes
  // 5.283.
  return a < 0 ? a + kCircle : a;
}

// A plastochron: the mean, or a normal draw about it (Box-Muller) redrawn until it is
// positive.
double plastochron(const SimulationSettings& s, ShuffleRandom& random) {
  if (s.plastochronSd <= 0) return s.plastochron;
  for (;;) {
    // Taking u from 1 down keeps it in (0, 1], so that log(u) stays finite.
    const double u = 1.0 - uniform(random), v = uniform(random);
    const double z = std::sqrt(-2.0 * std::log(u)) * std::cos(kCircle * v);
    const double x = s.plastochron + s.plastochronSd * z;
    if (x > 0) return x;
  }
}

// The angle of a new organ on a ring of sums `sums` with least at `best`.
double drawAngle(const std::vector<double>& sums, const core::AnalysisResult& r,
                 const SimulationSettings& s, ShuffleRandom& random) {
  const int points = static_cast<int>(sums.size());
  // With no lapse the test stops before drawing, so no random number is used up.
  if (s.lapse > 0 && uniform(random) < s.lapse) return uniform(random) * kCircle;
  int k = r.bestPoint;
  if (k < 0) return uniform(random) * kCircle;  // nothing acts: every place alike
  // Returns before the divisions by the temperature below.
  if (s.temperature <= 0) return core::ringAngle(k, points);
  // The least is subtracted from each sum, so the best point weighs 1 and the total cannot
  // underflow to 0 at a small temperature.
  double total = 0;
  for (double v : sums) total += std::exp(-(v - r.least) / s.temperature);
  double u = uniform(random) * total;
  // Walks the weights until u is used up: with weights 1, 0.5, 0.5 and u = 1.2, it leaves 0.2,
  // then -0.3, and stops at k = 1. The last point is not tested, so it takes whatever rounding
  // leaves over.
  for (k = 0; k < points - 1; ++k) {
    u -= std::exp(-(sums[static_cast<std::size_t>(k)] - r.least) / s.temperature);
    if (u < 0) break;
  }
  // Spreads the organ over half an arc either side of the point, which can cross the ends of the
  // circle, hence the wrap.
  return wrapCircle(core::ringAngle(k, points) + (uniform(random) - 0.5) * kCircle / points);
}

SimulatedPlant growPlant(std::size_t index, const StudyParameters& p, const SimulationSettings& s,
                         core::Analyser& analyser) {
  ShuffleRandom random(s.seed, index, 0);
  const int n = s.organs;
  std::vector<double> birth(static_cast<std::size_t>(n));
  std::vector<double> angle(static_cast<std::size_t>(n));
  std::vector<core::Primordium> window;
  std::vector<double> sums(static_cast<std::size_t>(p.analysis.ringPoints));
  // A negative limit counts as 0: no older organ acts and each angle is uniform.
  const int reach = p.maxPrims < 0 ? 0 : p.maxPrims;
  for (int i = 0; i < n; ++i) {
    birth[static_cast<std::size_t>(i)] = i == 0 ? 0 : birth[static_cast<std::size_t>(i - 1)] + plastochron(s, random);
    // The window as the analysis of the finished record takes it: the new organ, then
    // the older ones, youngest first, ages growing away from it.
    window.clear();
    // Ages are negated birth times: for births 0, 1, 2 the window of the third organ reads -2, -1,
    // 0. Its angle is entered as 0 because it is not drawn yet.
    window.push_back({-birth[static_cast<std::size_t>(i)], 0});
    for (int j = i - 1; j >= 0 && i - j <= reach; --j)
      window.push_back({-birth[static_cast<std::size_t>(j)], angle[static_cast<std::size_t>(j)]});
    const core::AnalysisResult r = analyser.analyse(window.data(), static_cast<int>(window.size()),
                                                    p.analysis, nullptr, sums.data());
    // A window of one means that no older organ is in reach, as for the first organ, so there is
    // no field to draw from.
    angle[static_cast<std::size_t>(i)] =
        window.size() > 1 ? drawAngle(sums, r, s, random) : uniform(random) * kCircle;
  }
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  // The extra ++i after a swap steps over the organ just moved, so none shifts by more than one
  // place: with probability 1, five organs are recorded as 1 0 3 2 4.
  if (s.permutations > 0)
    for (int i = 0; i + 1 < n; ++i)
      if (uniform(random) < s.permutations) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(i + 1)]), ++i;
  SimulatedPlant plant;
  char name[32];
  std::snprintf(name, sizeof name, "plant_%03zu", index + 1);
  plant.name = name;
  for (int i : order)
    plant.organs.push_back({i, birth.back() - birth[static_cast<std::size_t>(i)], angle[static_cast<std::size_t>(i)]});
  return plant;
}

}  // namespace

std::vector<SimulatedPlant> simulateStems(const StudyParameters& p, const SimulationSettings& s,
                                          int jobs) {
  if (s.plants < 1) throw StudyError("--plants must be at least 1");
  if (s.organs < 2) throw StudyError("--organs must be at least 2");
  // Written as a negated comparison so that NaN is refused too; `temperature < 0` would let it
  // through. The checks below do the same.
  if (!(s.temperature >= 0) || std::isinf(s.temperature))
    throw StudyError("--temperature must be a finite number at least 0");
  if (!(s.lapse >= 0 && s.lapse < 1)) throw StudyError("--lapse must lie in [0, 1)");
  if (!(s.permutations >= 0 && s.permutations <= 1))
    throw StudyError("--permutations must lie in [0, 1]");
  if (!(s.plastochron > 0) || std::isinf(s.plastochron))
    throw StudyError("--plastochron must be a finite number above 0");
  if (!(s.plastochronSd >= 0) || std::isinf(s.plastochronSd))
    throw StudyError("--plastochron-sd must be a finite number at least 0");
  if (p.analysis.ringPoints < 1 || p.analysis.ringPoints > kMostFitRingPoints)
    throw StudyError("RingPoints must lie between 1 and " + std::to_string(kMostFitRingPoints));
  std::vector<SimulatedPlant> plants(static_cast<std::size_t>(s.plants));
  std::vector<core::Analyser> analysers(static_cast<std::size_t>(jobCount(jobs)));
  // Each task writes only plants[i] and uses only its worker's analyser, so the tasks share no
  // mutable state.
  runTasks(plants.size(), static_cast<int>(analysers.size()), [&](std::size_t i, int worker) {
    plants[i] = growPlant(i, p, s, analysers[static_cast<std::size_t>(worker)]);
  });
  return plants;
}

std::string stemsTableText(const std::vector<SimulatedPlant>& plants) {
  std::string out = "PlantID,angles,Internodes\n";
  // Starts at the second organ, since a divergence needs a predecessor: n organs give n - 1 rows.
  for (const SimulatedPlant& plant : plants)
    for (std::size_t i = 1; i < plant.organs.size(); ++i) {
      // The difference is wrapped on the true circle: from 6.0 to 1.0 radians is -5, which becomes
      // 1.2832.
      const double d = wrapCircle(plant.organs[i].angle - plant.organs[i - 1].angle);
      out += csvField(plant.name) + "," + numberText(d / core::kFullTurn * 360.0) + ",\n";
    }
  return out;
}

std::string truthTableText(const std::vector<SimulatedPlant>& plants, const StudyParameters& p,
                           const SimulationSettings& s) {
  // The settings are the same for every organ, so their text is built once; its order must match
  // the header from alpha to seed.
  const std::string settings =
      numberText(p.analysis.alpha) + "," + numberText(p.analysis.beta) + "," +
      numberText(p.analysis.distance) + "," + std::to_string(p.minPrims) + "," +
      std::to_string(p.maxPrims) + "," + std::to_string(p.analysis.ringPoints) + "," +
      numberText(s.temperature) + "," + numberText(s.lapse) + "," + numberText(s.permutations) +
      "," + numberText(s.plastochron) + "," + numberText(s.plastochronSd) + "," +
      std::to_string(s.seed);
  std::string out =
      "plant,recorded_position,true_position,age,angle_deg,alpha,beta,Distance,MinPrims,"
      "MaxPrims,RingPoints,temperature,lapse,permutations,plastochron,plastochron_sd,seed\n";
  for (const SimulatedPlant& plant : plants)
    for (std::size_t i = 0; i < plant.organs.size(); ++i) {
      const SimulatedOrgan& o = plant.organs[i];
      // Degrees here are of the true circle, unlike those of stemsTableText: half a turn is 180
      // here and about 180.0053 there.
      out += csvField(plant.name) + "," + std::to_string(i) + "," + std::to_string(o.truePosition) +
             "," + numberText(o.age) + "," + numberText(o.angle * 360.0 / kCircle) + "," +
             settings + "\n";
    }
  return out;
}

}  // namespace study::inference
