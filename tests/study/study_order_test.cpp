// The order of a record's organs: the von Mises noise, the hidden Markov model's
// recursions against every path enumerated, the reconstruction of simple records, the
// fit on simulated stems, and `qorstudy order` with its files, messages and statuses.

#include <gtest/gtest.h>

#include <boost/math/special_functions/bessel.hpp>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "support/model_dir.h"
#include "study/order/order_fit.h"
#include "study/order/order_hmm.h"
#include "study/order/order_reconstruction.h"
#include "study/order/reordered_study.h"
#include "study/order/von_mises.h"
#include "core/analysis.h"
#include "core/informative.h"
#include "study/inference/simulate.h"
#include "support/program.h"

using namespace study::order;
using testing_support::ModelDir;
using testing_support::ProgramResult;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds azimuths as a running sum that starts at 0, so n divergences give n + 1 organs: {139,
// 135.5} becomes 0, 139, 274.5. The sums are not brought back into one turn; the code that scores
// them here takes a cosine or an angle in radians, for which whole turns make no difference.
std::vector<double> azimuthsFrom(const std::vector<double>& divergences) {
  std::vector<double> az = {0.0};
  for (double d : divergences) az.push_back(az.back() + d);
  return az;
}

// ---- the noise -------------------------------------------------------------------

struct KappaCase {
  const char* name;
  double kappa;
};
void PrintTo(const KappaCase& c, std::ostream* os) { *os << c.name; }
const KappaCase kKappas[] = {{"Weak", 0.3}, {"Moderate", 2.0}, {"Usual", 10.0},
                             {"Sharp", 80.0}, {"Sharpest", 400.0}};
// Runs the one normalisation and inversion check over concentrations from nearly uniform (0.3) to
// very narrow (400), where the normaliser and its inverse work in quite different numeric ranges.
class Concentration : public ::testing::TestWithParam<KappaCase> {};

// The density integrates to 1 over a turn, and its mean cosine gives kappa back.
TEST_P(Concentration, NormalisedAndInvertible) {
  const double kappa = GetParam().kappa;
  const int steps = 200000;
  double mass = 0, cosine = 0;
  for (int i = 0; i < steps; ++i) {
    // Midpoint rule over -180 to 180 degrees. At kappa 400 the peak is about 1/sqrt(400) = 0.05
    // rad, or 3 degrees, wide, while a step is 0.0018 degrees, so even the sharpest case is well
    // resolved.
    const double deg = -180.0 + 360.0 * (i + 0.5) / steps;
    // The density is per radian although its argument is in degrees, so the width of a step enters
    // as 2 pi / steps and not as 360 / steps.
    const double p = std::exp(vonMisesLogDensity(deg, kappa)) * 2 * kPi / steps;
    mass += p;
    cosine += p * std::cos(deg * kPi / 180);
  }
  EXPECT_NEAR(mass, 1.0, 1e-9);
  // The mean cosine summed above is the quantity a fit would estimate from data, so feeding it
  // back must return the kappa that produced it. The tolerance is relative because kappa spans
  // three orders of magnitude.
  EXPECT_NEAR(kappaForMeanCos(cosine), kappa, 1e-6 * kappa);
  // The normaliser computed once gives the plain formula's doubles.
  const VonMises noise(kappa);
  // The comparison is exact, so the terms have to be combined in the same order as in this
  // formula: regrouping them could change the last bit. 275 lies outside -180 to 180 and shows
  // that the argument need not be reduced first.
  for (double deg : {-179.0, -20.5, 0.0, 3.25, 137.5, 275.0})
    EXPECT_EQ(noise.logDensity(deg), kappa * std::cos(deg * kPi / 180.0) - std::log(2.0 * kPi) -
                                         std::log(boost::math::cyl_bessel_i(0, kappa)))
        << deg;
}
INSTANTIATE_TEST_SUITE_P(Noise, Concentration, ::testing::ValuesIn(kKappas),
                         [](const auto& info) { return std::string(info.param.name); });

// A von Mises law with kappa of 0 or more cannot have a negative mean cosine, so anything at or
// below 0 maps to 0, the uniform law. A mean cosine of 1 would need an infinite kappa and is cut
// to kMaxKappa.
TEST(VonMisesLimits, MeanCosOutsideTheRange) {
  EXPECT_EQ(kappaForMeanCos(0.0), 0.0);
  EXPECT_EQ(kappaForMeanCos(-0.4), 0.0);
  EXPECT_EQ(kappaForMeanCos(1.0), kMaxKappa);
}

// ---- the recursions against every path -------------------------------------------

struct Enumerated {
  // Minus infinity is the logarithm of probability 0: the first path scored replaces it as the
  // best, and it adds nothing to the sum over paths.
  double bestLogJoint = -INFINITY;
  std::vector<int> bestStates;
  double logLikelihood = -INFINITY;
  // Indexed by measured position. It counts the probability of every block kind except None, so
  // co-initiated organs are included even though they keep their places.
  std::vector<double> pPermuted;
  std::array<double, kStateCount> expectedBlocks{};
  // Posterior mean of the cosines summed over a path's divergences, not of one divergence's
  // cosine; dividing by the number of divergences would give the mean cosine.
  double expectedCos = 0;
};

// One path's probability from its definition: the organs in initiation order, each
// divergence's noise, each block's prior.
void scorePath(const std::vector<double>& az, const OrderModel& m, int sign,
               const std::vector<int>& states, double& logJoint, double& cosines) {
  // Two parallel lists in initiation order: the measured index of each organ and the block it came
  // from. A block starting at 5 with trueOrder {1, 0} appends organs 6 and 5, both with that
  // block's number.
  std::vector<int> organ, block;
  std::size_t start = 0;
  logJoint = 0;
  for (std::size_t b = 0; b < states.size(); ++b) {
    const BlockState& s = blockStates()[states[b]];
    // The state's prior must be above 0, or the joint becomes minus infinity; enumerate keeps such
    // states out of the paths it passes here.
    logJoint += std::log(m.blockProb[states[b]]);
    for (int k = 0; k < s.length; ++k) {
      organ.push_back(static_cast<int>(start) + s.trueOrder[k]);
      block.push_back(static_cast<int>(b));
    }
    start += s.length;
  }
  cosines = 0;
  // Starts at 1 because the first organ has no divergence: n organs give n - 1 noise terms,
  // whatever the blocks are.
  for (std::size_t k = 1; k < organ.size(); ++k) {
    // Only the divergence inside a co-initiated block is expected to be 0; the ones leading into
    // and out of the block keep the full angle. A divergence of 3 within such a block leaves a
    // residual of 3, where the spiral's angle would leave -134.5.
    const bool atOneNode = block[k] == block[k - 1] &&
                           blockStates()[states[block[k]]].kind == Kind::Coinitiated;
    // The sign turns the expected angle for a stem wound the other way: a divergence of -136 with
    // sign -1 leaves a residual of 1.5. Whole turns left in x do not matter to the cosine.
    const double x = az[organ[k]] - az[organ[k - 1]] - (atOneNode ? 0.0 : sign * m.angleDeg);
    logJoint += vonMisesLogDensity(x, m.kappa);
    cosines += std::cos(x * kPi / 180);
  }
}

// Reference answer by brute force: lists each way to cut the record into blocks, scores each with
// scorePath, then takes the maximum, the sum and the posterior means from that list. The number of
// paths grows exponentially with length, which is why the records in kPaths have only six to eight
// organs.
Enumerated enumerate(const std::vector<double>& az, const OrderModel& m, int sign) {
  Enumerated e;
  std::vector<std::pair<std::vector<int>, std::pair<double, double>>> paths;
  std::vector<int> states;
  // A std::function because the lambda has to call itself by name. It shares the states vector
  // across all depths, so each push must be matched by a pop before the next state is tried.
  std::function<void(std::size_t)> walk = [&](std::size_t start) {
    if (start == az.size()) {
      double logJoint, cosines;
      scorePath(az, m, sign, states, logJoint, cosines);
      paths.push_back({states, {logJoint, cosines}});
      return;
    }
    for (std::size_t s = 0; s < kStateCount; ++s) {
      // A block may not run past the last organ, so near the end only short blocks remain. States
      // with prior 0 are left out before their logarithm is taken.
      if (start + blockStates()[s].length > az.size() || m.blockProb[s] == 0) continue;
      states.push_back(static_cast<int>(s));
      walk(start + blockStates()[s].length);
      states.pop_back();
    }
  };
  walk(0);
  for (const auto& [path, score] : paths) {
    // The strict comparison keeps the first path found on an exact tie, which is the one with the
    // lower state index where the two paths first differ.
    if (score.first > e.bestLogJoint) {
      e.bestLogJoint = score.first;
      e.bestStates = path;
    }
    const double top = std::max(e.logLikelihood, score.first);
    // Adds two probabilities held as logarithms. Taking out the larger one first keeps the
    // exponentials from both underflowing to 0. On the first path the old value is minus infinity,
    // whose exponential is 0, and the result is that path's own score.
    e.logLikelihood = top + std::log(std::exp(e.logLikelihood - top) + std::exp(score.first - top));
  }
  // A second pass is needed because a path's posterior probability divides by the total over all
  // paths, known only once the first pass has ended.
  e.pPermuted.assign(az.size(), 0.0);
  for (const auto& [path, score] : paths) {
    const double p = std::exp(score.first - e.logLikelihood);
    e.expectedCos += p * score.second;
    std::size_t start = 0;
    for (int s : path) {
      e.expectedBlocks[s] += p;
      for (int k = 0; k < blockStates()[s].length; ++k)
        if (blockStates()[s].kind != Kind::None) e.pPermuted[start + k] += p;
      start += blockStates()[s].length;
    }
  }
  return e;
}

// Builds a model directly from given numbers, so the recursions are tested without any fit; the
// prior is taken as it is and not normalised here.
OrderModel modelOf(double kappa, std::array<double, kStateCount> prob, double angle = 137.5) {
  OrderModel m;
  m.angleDeg = angle;
  m.kappa = kappa;
  m.blockProb = prob;
  return m;
}

// Indexed like blockStates(), and each prior adds up to 1: here 0.9 + 0.04 + 3 x 0.01 + 0.03. The
// even prior gives the unlikely paths real weight, and the zeros in kNoCoinitiation test that a
// state can be switched off altogether.
const std::array<double, kStateCount> kUsualPrior = {0.9, 0.04, 0.01, 0.01, 0.01, 0.03};
const std::array<double, kStateCount> kEvenPrior = {0.3, 0.2, 0.1, 0.1, 0.1, 0.2};
const std::array<double, kStateCount> kNoCoinitiation = {0.8, 0.1, 0.05, 0.05, 0, 0};

struct PathCase {
  const char* name;
  std::vector<double> divergences;  // measured order, degrees
  double kappa;
  std::array<double, kStateCount> prior;
  // Direction of the spiral, 1 or -1; it multiplies the angle in scorePath and is passed unchanged
  // to the recursions.
  int sign;
  double angle = 137.5;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
// The swapped pairs come from a regular spiral: going two steps on, one back and two on gives 275,
// 222.5 and 275 degrees, and 276, 221, 274 is that with noise. A divergence of 357 is -3, small
// noise about the same node. The other cases vary the concentration, prior, direction and angle.
const PathCase kPaths[] = {
    {"CleanSix", {139, 135.5, 140, 136, 138}, 10, kUsualPrior, 1},
    {"SwappedPairSeven", {136, 276, 221, 274, 139, 137}, 10, kUsualPrior, 1},
    {"RotatedTripleEight", {137, 412.5, 222, 223, 276, 138, 136}, 10, kUsualPrior, 1},
    {"CoinitiatedEight", {137, 138, 3, 136, 140, 357, 139}, 10, kUsualPrior, 1},
    {"OtherDirectionSeven", {-136, -276, -221, -274, -139, -137}, 10, kUsualPrior, -1},
    {"NoisyEvenPriorSeven", {120, 250, 190, 300, 100, 170}, 1.5, kEvenPrior, 1},
    {"SharpEight", {137.4, 137.6, 275.1, 222.4, 275.0, 137.5, 137.5}, 200, kUsualPrior, 1},
    {"StatesLeftOutSix", {137, 276, 221, 20, 137}, 10, kNoCoinitiation, 1},
    {"OtherAngleSeven", {99, 101, 200, 260, 98, 100}, 10, kUsualPrior, 1, 100},
};
class Recursions : public ::testing::TestWithParam<PathCase> {};

// The best path is compared state by state, so each case needs one clear winner. Log scores are
// held to a relative tolerance because their size varies with kappa and length, probabilities to
// an absolute one because they lie between 0 and 1.
TEST_P(Recursions, AgreeWithEveryPathEnumerated) {
  const PathCase& c = GetParam();
  const std::vector<double> az = azimuthsFrom(c.divergences);
  const OrderModel m = modelOf(c.kappa, c.prior, c.angle);
  const Enumerated e = enumerate(az, m, c.sign);
  const OrderPath best = bestOrder(az, m, c.sign);
  EXPECT_EQ(best.states, e.bestStates);
  EXPECT_NEAR(best.logJoint, e.bestLogJoint, 1e-12 * std::abs(e.bestLogJoint));
  const OrderPosterior post = orderPosterior(az, m, c.sign);
  EXPECT_NEAR(post.logLikelihood, e.logLikelihood, 1e-12 * std::abs(e.logLikelihood));
  ASSERT_EQ(post.pPermuted.size(), az.size());
  for (std::size_t i = 0; i < az.size(); ++i)
    EXPECT_NEAR(post.pPermuted[i], e.pPermuted[i], 1e-12) << "organ " << i;
  for (std::size_t s = 0; s < kStateCount; ++s)
    EXPECT_NEAR(post.expectedBlocks[s], e.expectedBlocks[s], 1e-12) << "state " << s;
  EXPECT_NEAR(post.expectedCos, e.expectedCos, 1e-11);
}
INSTANTIATE_TEST_SUITE_P(Order, Recursions, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the field's placement law as the noise ---------------------------------------

// With at most one acting organ every window lies within a block and the one after it,
// so a path's terms are those of its record written out in full: each path scored from
// its reordered record, the organ at each position analysed as the plug-in does.
struct FieldPathCase {
  const char* name;
  std::vector<double> divergences;
  std::array<double, kStateCount> prior;
  double temperature, lapse;
};
void PrintTo(const FieldPathCase& c, std::ostream* os) { *os << c.name; }
const FieldPathCase kFieldPaths[] = {
    {"CleanSeven", {139, 135.5, 140, 136, 138, 137}, kUsualPrior, 0.05, 0.01},
    {"SwappedPairEight", {136, 276, 221, 274, 139, 137, 138}, kUsualPrior, 0.05, 0.01},
    {"CoinitiatedEight", {137, 138, 3, 136, 140, 137, 139}, kEvenPrior, 0.2, 0.05},
    {"NoLapseSix", {120, 250, 190, 300, 100}, kEvenPrior, 0.5, 0},
};
class FieldRecursions : public ::testing::TestWithParam<FieldPathCase> {};

// With minPrims and maxPrims both 1, each analysed organ feels at most its next older neighbour,
// which keeps the written-out reference in pathTerms to windows of one or two organs.
FieldNoise nearestOnly(double temperature, double lapse) {
  FieldNoise noise;
  noise.parameters.minPrims = 1;
  noise.parameters.maxPrims = 1;
  noise.parameters.analysis = {0.12, 2.5, 0.4, 72};
  noise.law = {temperature, lapse};
  return noise;
}

// Scores one path under the field by actually reordering the record and analysing it organ by
// organ. The block priors are not included; the caller adds them.
double pathTerms(const std::vector<core::Primordium>& prims, const std::vector<int>& states,
                 const FieldNoise& noise) {
  const int n = static_cast<int>(prims.size());
  // A copy to write into while reading from prims, so that in a swapped block the second organ
  // still sees the original angle and not the one just overwritten.
  std::vector<core::Primordium> ordered(prims);
  std::vector<bool> firstOfNode(n, false);
  int start = 0;
  for (int s : states) {
    const BlockState& b = blockStates()[s];
    // Only the angle moves; the age stays with the position, because ages describe the order along
    // the stem and that is what the reordering puts right.
    for (int k = 0; k < b.length; ++k) ordered[start + k].angle = prims[start + b.trueOrder[k]].angle;
    if (b.kind == Kind::Coinitiated) firstOfNode[start] = true;
    start += b.length;
  }
  core::Analyser analyser;
  std::vector<double> sums(noise.parameters.analysis.ringPoints);
  double sum = 0;
  for (int p = 0; p + 1 < n; ++p) {  // MinPrims 1: all but the oldest analysed
    // The first organ of a node: its partner does not act, and no other organ is in
    // reach of one acting organ, so nothing acts on it.
    std::vector<core::Primordium> window = {ordered[p]};
    // A window holds the analysed organ first and then the acting one, so its size less 1 is the
    // number of acting organs: 1 as a rule, 0 for the first organ of a node.
    if (!firstOfNode[p]) window.push_back(ordered[p + 1]);
    const core::AnalysisResult r = analyser.analyse(window.data(), static_cast<int>(window.size()),
                                                    noise.parameters.analysis, nullptr, sums.data());
    // An informative analysis is scored by the placement law on the ring sums. Otherwise the organ
    // could have arisen anywhere, and it takes the log density of a uniform placement, so that
    // each path still has a term for each analysed organ and the paths remain comparable.
    sum += core::isInformative(r, static_cast<int>(window.size()) - 1)
               ? study::inference::logPlacement(sums.data(), static_cast<int>(sums.size()),
                                                r.least, r.actual, noise.law)
               : -std::log(study::inference::kCircle);
  }
  return sum;
}

TEST_P(FieldRecursions, AgreeWithEveryPathWrittenOut) {
  const FieldPathCase& c = GetParam();
  std::vector<core::Primordium> prims;
  const std::vector<double> az = azimuthsFrom(c.divergences);
  // Ages are simply the positions 0, 1, 2 and so on, and the angles are turned into radians, the
  // unit of the field's code, unlike the degrees of the von Mises functions.
  for (std::size_t k = 0; k < az.size(); ++k) prims.push_back({double(k), az[k] * kPi / 180});
  const FieldNoise noise = nearestOnly(c.temperature, c.lapse);
  const FieldTerms terms(prims, noise);
  double best = -INFINITY, all = -INFINITY;
  std::vector<int> bestStates, states;
  std::vector<double> permuted(prims.size(), 0.0);
  std::vector<std::pair<double, std::vector<int>>> paths;
  // Same walk over block sequences as in enumerate, but summing while it goes. The paths are kept
  // as well, since their posterior weights need the finished total.
  std::function<void(std::size_t)> walk = [&](std::size_t start) {
    if (start == prims.size()) {
      double logJoint = pathTerms(prims, states, noise);
      for (int s : states) logJoint += std::log(c.prior[s]);
      paths.push_back({logJoint, states});
      if (logJoint > best) best = logJoint, bestStates = states;
      // Log of a sum written as the larger term plus a correction. On the first path the
      // difference is infinite, the correction is log1p(0) = 0, and the total becomes that path's
      // score.
      all = std::max(all, logJoint) + std::log1p(std::exp(-std::abs(all - logJoint)));
      return;
    }
    for (int s = 0; s < static_cast<int>(kStateCount); ++s)
      if (start + blockStates()[s].length <= prims.size() && c.prior[s] > 0) {
        states.push_back(s);
        walk(start + blockStates()[s].length);
        states.pop_back();
      }
  };
  walk(0);
  for (const auto& [logJoint, st] : paths) {
    std::size_t start = 0;
    for (int s : st) {
      if (blockStates()[s].kind != Kind::None)
        for (int k = 0; k < blockStates()[s].length; ++k)
          permuted[start + k] += std::exp(logJoint - all);
      start += blockStates()[s].length;
    }
  }
  // The overloads for the field take no direction: unlike the von Mises noise they have no
  // expected angle that a sign could turn.
  const OrderPath path = bestOrder(terms, c.prior);
  EXPECT_EQ(path.states, bestStates);
  EXPECT_NEAR(path.logJoint, best, 1e-12 * std::abs(best));
  const OrderPosterior post = orderPosterior(terms, c.prior);
  EXPECT_NEAR(post.logLikelihood, all, 1e-12 * std::abs(all));
  for (std::size_t i = 0; i < prims.size(); ++i)
    EXPECT_NEAR(post.pPermuted[i], permuted[i], 1e-11) << "organ " << i;
}
INSTANTIATE_TEST_SUITE_P(Order, FieldRecursions, ::testing::ValuesIn(kFieldPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Stems grown by the field (bundled view.v, T 0.01) with pairs swapped at a known rate:
// the organs flagged (posterior above 0.5) are mostly the swapped ones, far more so
// than with the von Mises noise, which takes the stems for a spiral of 137.5 degrees.
TEST(FieldOrder, FindsTheSwapsOfStemsGrownByTheField) {
  study::StudyParameters p = study::parseStudyParameters(
      "[Main]\nInFile: input.txt\nMinPrims: 5\nMaxPrims: 10\nDistance: 0.12\nRingPoints: 360\n"
      "alpha: 2.5\nbeta: 0.4\n",
      "test view.v");
  study::inference::SimulationSettings s;
  // Eight stems with a fixed seed, so the counts below repeat from run to run. Lapse 0 means that
  // the only disorder besides the placement noise is the swapping at rate 0.1.
  s.plants = 8;
  s.organs = 30;
  s.temperature = 0.01;
  s.lapse = 0;
  s.permutations = 0.1;
  s.seed = 7;
  const auto plants = study::inference::simulateStems(p, s, 2);
  std::vector<study::StudyRecord> records;
  std::vector<std::vector<bool>> moved;
  for (const auto& plant : plants) {
    study::StudyRecord r;
    r.id = static_cast<int>(records.size()) + 1;
    const int n = static_cast<int>(plant.organs.size());
    std::vector<bool> m(n);
    for (int k = 0; k < n; ++k) {  // apex first: the last recorded organ first
      // The simulation lists organs in the opposite order to a record, so position k reads index n
      // - 1 - k: with 30 organs, k = 0 reads organ 29. The moved flag has to compare with that
      // same reversed index.
      const auto& organ = plant.organs[n - 1 - k];
      r.prims.push_back({double(k), organ.angle});
      m[k] = organ.truePosition != n - 1 - k;
    }
    records.push_back(r);
    moved.push_back(m);
  }
  FitOptions options;
  // The noise gets the very parameters the stems were grown with, so this tests the reconstruction
  // and not the estimation of the field.
  options.field = FieldNoise{p, {s.temperature, s.lapse}};
  options.jobs = 2;
  const StudyOrder order = reconstructOrder(records, options);
  int truePositive = 0, flagged = 0, swapped = 0;
  for (std::size_t i = 0; i < records.size(); ++i)
    for (std::size_t k = 0; k < records[i].prims.size(); ++k) {
      const bool flag = order.records[i].organs[k].pPermuted > 0.5;
      flagged += flag;
      swapped += moved[i][k];
      truePositive += flag && moved[i][k];
    }
  // Checked before the ratios, which would say little with a handful of swapped organs.
  ASSERT_GT(swapped, 20);
  // The von Mises noise about 137.5 degrees, on the same stems, which the field did not
  // grow as a regular spiral.
  const StudyOrder vonMises = reconstructOrder(records, FitOptions{});
  int vonMisesTrue = 0, vonMisesFlagged = 0;
  for (std::size_t i = 0; i < records.size(); ++i)
    for (std::size_t k = 0; k < records[i].prims.size(); ++k) {
      const bool flag = vonMises.records[i].organs[k].pPermuted > 0.5;
      vonMisesFlagged += flag;
      vonMisesTrue += flag && moved[i][k];
    }
  // Two separate demands: at least 70 percent of the flagged organs were really swapped, and at
  // least 75 percent of the swapped ones were flagged. Flagging everything would meet the second
  // but fail the first.
  EXPECT_GE(truePositive, 0.7 * flagged) << truePositive << " of " << flagged << " flagged";
  EXPECT_GE(truePositive, 0.75 * swapped) << truePositive << " of " << swapped << " swapped";
  // Compares the share of right flags under both noises and asks for a lead of 0.2. Both runs must
  // flag at least one organ, since 0/0 is NaN and fails the comparison.
  EXPECT_GT(static_cast<double>(truePositive) / flagged,
            0.2 + static_cast<double>(vonMisesTrue) / vonMisesFlagged)
      << "von Mises: " << vonMisesTrue << " of " << vonMisesFlagged << " flagged";
  EXPECT_GE(truePositive, vonMisesTrue);
  EXPECT_TRUE(order.fit.converged);
}

// ---- simple records reconstructed ------------------------------------------------

std::vector<study::StudyRecord> recordsOf(const std::string& input) {
  std::istringstream in(input);
  return study::readStudyRecords(in, "input.txt", {});
}

// Small, fixed noise about the canonical angle.
std::string lineOf(int id, const std::vector<double>& divergences) {
  // Writes the id, the first organ's age 0, then pairs of divergence and age: id 1 with {137.5,
  // 138} gives "1 0 137.5 1 138 2". The stream's default six significant digits round the values,
  // so 137.5 + 4 sin 1.7 is written as 141.467.
  std::ostringstream s;
  s << id << " 0";
  for (std::size_t i = 0; i < divergences.size(); ++i) s << " " << divergences[i] << " " << i + 1;
  return s.str();
}
// Gives one divergence fewer than there are organs, each within 4 degrees of the canonical angle.
// The sine replaces random noise, so the expected results never depend on a generator.
std::vector<double> spiral(int organs, double sign = 1) {
  std::vector<double> d;
  for (int i = 1; i < organs; ++i) d.push_back(sign * (137.5 + 4 * std::sin(1.7 * i)));
  return d;
}

struct SimpleCase {
  const char* name;
  std::vector<double> divergences;
  std::vector<int> initiation;  // expected: measured position of each organ in order
  std::vector<Kind> kinds;      // per measured organ
};
void PrintTo(const SimpleCase& c, std::ostream* os) { *os << c.name; }
std::vector<Kind> kindsWith(int organs, std::vector<std::pair<int, Kind>> marked) {
  std::vector<Kind> k(organs, Kind::None);
  for (auto [i, kind] : marked) k[i] = kind;
  return k;
}
std::vector<int> identity(int organs) {
  std::vector<int> v(organs);
  for (int i = 0; i < organs; ++i) v[i] = i;
  return v;
}
// The spiral with organs i and i + 1 recorded the other way round.
std::vector<double> swapped(std::vector<double> d, int i) {
  // Swapping two azimuths changes up to three divergences, the one between the organs and those on
  // either side. For an exact spiral they become 275, 222.5 and 275. Adding 720 before fmod makes
  // the backward step of -137.5 positive, so results lie from 0 up to 360, even for a spiral of
  // negative sign.
  std::vector<double> az = azimuthsFrom(d);
  std::swap(az[i], az[i + 1]);
  std::vector<double> out;
  for (std::size_t k = 1; k < az.size(); ++k) out.push_back(std::fmod(az[k] - az[k - 1] + 720, 360));
  return out;
}
std::vector<double> coinitiated(std::vector<double> d, int i) {
  // Only this one divergence is replaced. The later organs are placed from organ i, so the rest of
  // the spiral turns along with it and stays regular.
  d[i - 1] = 2.5;  // organ i at organ i - 1's node
  return d;
}
std::vector<int> with(std::vector<int> v, int i, int j) {
  std::swap(v[i], v[j]);
  return v;
}

// A co-initiated pair keeps the identity order although both its organs carry a kind, so
// initiation and kinds have to be checked separately. The swap at the apex has no divergence
// before it, leaving two altered divergences as evidence instead of three.
const SimpleCase kSimple[] = {
    {"CleanSpiralNothingMoved", spiral(20), identity(20), kindsWith(20, {})},
    {"SwappedPairFound", swapped(spiral(20), 9), with(identity(20), 9, 10),
     kindsWith(20, {{9, Kind::Swap2}, {10, Kind::Swap2}})},
    {"SwappedPairAtTheApex", swapped(spiral(16), 0), with(identity(16), 0, 1),
     kindsWith(16, {{0, Kind::Swap2}, {1, Kind::Swap2}})},
    {"CoinitiatedPair", coinitiated(spiral(20), 8), identity(20),
     kindsWith(20, {{7, Kind::Coinitiated}, {8, Kind::Coinitiated}})},
    {"OtherDirectionSwap", swapped(spiral(20, -1), 12), with(identity(20), 12, 13),
     kindsWith(20, {{12, Kind::Swap2}, {13, Kind::Swap2}})},
};
class Reconstruction : public ::testing::TestWithParam<SimpleCase> {};

TEST_P(Reconstruction, FindsWhatWasDone) {
  const SimpleCase& c = GetParam();
  const auto records = recordsOf(lineOf(1, c.divergences) + "\n");
  FitOptions options;
  // Held fixed because one short record is little to estimate from. Kappa 20 means a spread of
  // about 1/sqrt(20) = 0.22 rad, or 13 degrees, wider than the 4 degrees built into spiral but far
  // narrower than the 137.5 degree shift of a swap.
  options.kappa = 20;
  const StudyOrder order = reconstructOrder(records, options);
  ASSERT_EQ(order.records.size(), 1u);
  const RecordOrder& r = order.records[0];
  EXPECT_EQ(r.initiation, c.initiation);
  for (std::size_t i = 0; i < c.kinds.size(); ++i) {
    // With a std::string on one side the names are compared by content and not by address, and a
    // failure prints them.
    EXPECT_EQ(kindName(r.organs[i].kind), std::string(kindName(c.kinds[i]))) << "organ " << i;
    EXPECT_EQ(r.organs[i].pPermuted > 0.5, c.kinds[i] != Kind::None) << "organ " << i;
  }
}
INSTANTIATE_TEST_SUITE_P(Order, Reconstruction, ::testing::ValuesIn(kSimple),
                         [](const auto& info) { return std::string(info.param.name); });

// The reordered line: the azimuths follow the organs, the ages stay with the positions,
// each divergence in the record's own turn; a record that nothing moved keeps its text.
struct LineCase {
  const char* name;
  const char* line;
  const char* reordered;
  const char* moved;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
// MeasuredValuesGivenBack traced: the azimuths are 0, 141.76, 418.86, 639.16 and 915.61. Organ 3
// lies at 279.16 after a turn is taken off, so putting it before organ 2 gives 279.16 - 141.76 =
// 137.4, 418.86 - 279.16 = 139.7 and, a turn less, 555.61 - 418.86 = 136.75. The odd blanks in the
// unmoved lines check that the text is kept and not rewritten.
const LineCase kLines[] = {
    {"BaseFirstSwapInNegativeTurn", "3 0 -137.5 1 -275 2 -222.5 3 -275 4 -137.5 5 -137.5 6",
     "3 0 -137.5 1 -137.5 2 -137.5 3 -137.5 4 -137.5 5 -137.5 6", "organs 2-3 swap2 (p 1.00)"},
    {"ApexFirstTripleInPositiveTurn",
     "1 0 137.5 1.5 137.5 2 275 3 137.5 4 85 5 52.5 6 137.5 7 137.5 8",
     "1 0 137.5 1.5 137.5 2 137.5 3 137.5 4 137.5 5 137.5 6 137.5 7 137.5 8",
     "organs 3-5 swap3 as 5 3 4 (p 1.00)"},
    {"MeasuredValuesGivenBack", "2 0 141.76 1 277.1 2 220.3 3 276.45 4 133.3 5 139.9 6",
     "2 0 141.76 1 137.4 2 139.7 3 136.75 4 133.3 5 139.9 6", "organs 2-3 swap2 (p 1.00)"},
    {"CoinitiatedPairKeepsItsLine", "5  0 137.5 1 137.5 2 1.5 3 137.5 4 137.5 5 137.5 6 ",
     "5  0 137.5 1 137.5 2 1.5 3 137.5 4 137.5 5 137.5 6 ", "organs 2-3 coinitiated (p 1.00)"},
    {"CleanSpiralKeepsItsLine", "4   0 137.5 1 137.5 2 137.5 3 137.5 4 137.5 5",
     "4   0 137.5 1 137.5 2 137.5 3 137.5 4 137.5 5", "nothing moved"},
};
class ReorderedLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReorderedLine, WrittenBackInOrder) {
  const LineCase& c = GetParam();
  const auto records = recordsOf(std::string(c.line) + "\n");
  FitOptions options;
  // Both kappa and rate are given, so the expected text and its probabilities do not hang on a fit
  // to a single line.
  options.kappa = 50;
  options.rate = 0.1;
  const StudyOrder order = reconstructOrder(records, options);
  EXPECT_EQ(reorderedLine(records[0], order.records[0]), c.reordered);
  EXPECT_EQ(movedText(order.records[0]), c.moved);
}
INSTANTIATE_TEST_SUITE_P(Order, ReorderedLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- measuring in reconstructed order ---------------------------------------------

// An analysis's window changed when a position from the analysed organ to the last
// acting one holds another organ than as measured.
struct WindowCase {
  const char* name;
  std::vector<int> initiation;
  // Both ends are inclusive positions: prim is the analysed organ and last the furthest acting
  // one. With organs 5 and 6 swapped, a window from 0 to 4 is unchanged, while 0 to 5 is changed
  // because position 5 now holds organ 6. A last beyond the record counts only up to its end.
  int prim, last;
  bool changed;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
const WindowCase kWindows[] = {
    {"NothingMoved", identity(10), 0, 9, false},
    {"SwapBeyondTheWindow", with(identity(10), 5, 6), 0, 4, false},
    {"SwapAtTheWindowsEnd", with(identity(10), 5, 6), 0, 5, true},
    {"AnalysedOrganMoved", with(identity(10), 5, 6), 6, 9, true},
    {"SwapBeforeTheAnalysedOrgan", with(identity(10), 5, 6), 7, 9, false},
    {"RotatedTripleInside", {0, 1, 4, 2, 3, 5, 6}, 1, 3, true},
    {"WindowPastTheRecord", identity(4), 1, 12, false},
};
class Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Window, ChangedWhereAnOrganMoved) {
  const WindowCase& c = GetParam();
  // Only the initiation order is filled in, so the answer has to come from comparing positions
  // with organs.
  RecordOrder order;
  order.initiation = c.initiation;
  EXPECT_EQ(windowChanged(order, c.prim, c.last), c.changed);
}
INSTANTIATE_TEST_SUITE_P(Order, Window, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// The records in reconstructed order are those of the reordered input file, read back:
// a moved record's organs follow its initiation order, the others keep every bit.
TEST(ReorderedStudy, RecordsAsTheReorderedFileReadsBack) {
  study::StudyData data;
  data.parameters.inFile = "input.txt";
  // One record for each outcome: a clean one, one with a swap, and one of three organs, too short
  // to be reordered but still expected in the result.
  data.records = recordsOf(lineOf(1, spiral(14)) + "\n" + lineOf(2, swapped(spiral(14), 5)) +
                           "\n3 0 137.5 1 137.5 2\n");
  for (study::StudyRecord& r : data.records) r.plant = "p" + std::to_string(r.id);
  FitOptions options;
  options.kappa = 20;
  const ReorderedStudy reordered = reorderStudy(data, options);
  ASSERT_EQ(reordered.data.records.size(), 3u);
  // Writes the records out as lines and parses them again. The angles must then be equal as
  // doubles, so the reordered records in memory have to carry the same rounding as the file's
  // text, or measuring directly and through a reordered directory could differ.
  std::string text;
  for (std::size_t i = 0; i < data.records.size(); ++i)
    text += reorderedLine(data.records[i], reordered.order.records[i]) + "\n";
  const auto back = recordsOf(text);
  for (std::size_t i = 0; i < 3; ++i) {
    const study::StudyRecord& r = reordered.data.records[i];
    EXPECT_EQ(r.id, data.records[i].id);
    EXPECT_EQ(r.plant, data.records[i].plant);
    EXPECT_EQ(r.index, data.records[i].index);
    ASSERT_EQ(r.prims.size(), back[i].prims.size());
    for (std::size_t k = 0; k < r.prims.size(); ++k) {
      EXPECT_EQ(r.prims[k].angle, back[i].prims[k].angle) << i << " " << k;
      EXPECT_EQ(r.prims[k].age, back[i].prims[k].age) << i << " " << k;
    }
  }
  EXPECT_EQ(reordered.order.records[1].initiation, with(identity(14), 5, 6));
  // The unmoved record is checked against the original data as well, since agreeing with the
  // reread text alone would not show that its angles were left untouched.
  for (std::size_t k = 0; k < 14; ++k)
    EXPECT_EQ(reordered.data.records[0].prims[k].angle, data.records[0].prims[k].angle);
  EXPECT_TRUE(reordered.order.records[2].tooShort);
  EXPECT_EQ(keptAsMeasuredText(data.records[2], reordered.order.records[2]),
            "record 3 (p3): 3 organs, fewer than 4 are too few to reorder; kept as measured");
}

// ---- the fit on simulated stems --------------------------------------------------

// Stems of `organs` organs: divergences of 137.5 degrees plus von Mises noise, with
// each block start perturbed with probability `perturb` (a pair swapped or co-initiated,
// a triple rotated). Returns the azimuths in measured order and the true flags.
struct Simulated {
  // Indexed by stem and then by measured position; moved also marks co-initiated pairs, to match
  // what pPermuted counts.
  std::vector<std::vector<double>> azimuths;
  std::vector<std::vector<bool>> moved;
};
double vonMisesDraw(std::mt19937_64& rng, double kappa) {
  // Best and Fisher's rejection sampler.
  std::uniform_real_distribution<double> u(0, 1);
  // These constants shape the wrapped Cauchy envelope the sampler draws from. Kappa must be above
  // 0, since rho divides by it. For kappa 10, tau is about 21.02, rho 0.727 and r 1.051.
  const double tau = 1 + std::sqrt(1 + 4 * kappa * kappa);
  const double rho = (tau - std::sqrt(2 * tau)) / (2 * kappa);
  const double r = (1 + rho * rho) / (2 * rho);
  for (;;) {
    const double z = std::cos(kPi * u(rng));
    const double f = (1 + r * z) / (r + z);
    const double c = kappa * (r - f);
    const double u2 = u(rng);
    // f is the cosine of the proposed deviation. The first test accepts most easily without a
    // logarithm, and the second is the exact one. Because r is above 1, c stays positive and its
    // logarithm exists. A refused proposal starts again with new numbers.
    if (c * (2 - c) - u2 > 0 || std::log(c / u2) + 1 - c >= 0)
      return (u(rng) > 0.5 ? 1 : -1) * std::acos(f) * 180 / kPi;
  }
}
Simulated simulate(int stems, int organs, double kappa, double perturb, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Simulated sim;
  for (int s = 0; s < stems; ++s) {
    // truth holds the azimuths by true position, while measured holds, for each recorded position,
    // the true position of the organ found there. Keeping them apart lets the noise follow the
    // true order before the record is shuffled.
    std::vector<double> truth = {0};
    std::vector<int> measured;
    std::vector<bool> moved;
    bool atNode = false;
    for (int i = 0; static_cast<int>(measured.size()) < organs; ++i) {
      const int left = organs - static_cast<int>(measured.size());
      const int base = static_cast<int>(measured.size());
      // Any perturbation needs three organs left, so that a triple fits and the stem ends at
      // exactly the length asked for. The random number is drawn even when too few are left.
      if (u(rng) < perturb && left >= 3) {
        const double kind = u(rng);
        // Half of the perturbed blocks are swapped pairs, a quarter rotated triples and a quarter
        // co-initiated pairs. With base 4 they record the true positions 5 4, 6 4 5 and 4 5.
        if (kind < 0.5) {
          measured.insert(measured.end(), {base + 1, base});
        } else if (kind < 0.75) {
          measured.insert(measured.end(), {base + 2, base, base + 1});
        } else {
          measured.insert(measured.end(), {base, base + 1});
          atNode = true;
        }
        // Adds as many flags as organs were just recorded, two or three, which keeps moved and
        // measured the same length.
        moved.insert(moved.end(), measured.size() - moved.size(), true);
      } else {
        measured.push_back(base);
        moved.push_back(false);
      }
      while (truth.size() < measured.size()) {
        // Extends the true spiral to cover the new block. In a co-initiated block only the last
        // organ gets the mean 0: with base 4, organ 4 comes 137.5 degrees after organ 3 and organ
        // 5 at the node of organ 4. The noise is added in either case.
        truth.push_back(truth.back() + (atNode && truth.size() == measured.size() - 1 ? 0 : 137.5) +
                        vonMisesDraw(rng, kappa));
      }
      // Cleared only after the azimuths are drawn, since the loop above still needs it; left set,
      // it would put the next ordinary organ at the same node.
      atNode = false;
    }
    std::vector<double> az;
    for (int k : measured) az.push_back(truth[k]);
    sim.azimuths.push_back(az);
    sim.moved.push_back(moved);
  }
  return sim;
}

TEST(OrderFit, RecoversKappaAndRateAndFlagsTheMovedOrgans) {
  const Simulated sim = simulate(24, 30, 10, 0.05, 7);
  const OrderFit fit = fitOrder(sim.azimuths, FitOptions{});
  ASSERT_TRUE(fit.converged);
  double movedOrgans = 0, organs = 0;
  int truePositive = 0, flagged = 0, actual = 0;
  for (std::size_t r = 0; r < sim.azimuths.size(); ++r) {
    EXPECT_EQ(fit.signs[r], 1);
    // Uses the fitted model and not the true one, so the flags below test the whole chain from
    // estimate to posterior.
    const OrderPosterior post = orderPosterior(sim.azimuths[r], fit.model, fit.signs[r]);
    for (std::size_t i = 0; i < sim.moved[r].size(); ++i) {
      movedOrgans += sim.moved[r][i];
      organs += 1;
      const bool f = post.pPermuted[i] > 0.5;
      flagged += f;
      actual += sim.moved[r][i];
      truePositive += f && sim.moved[r][i];
    }
  }
  EXPECT_NEAR(fit.model.kappa, 10, 2.0);
  // The simulation's 0.05 is a chance per block start, and a perturbed block moves two or three
  // organs, so the rate per organ is higher. The estimate is therefore compared with the share of
  // organs actually moved in this sample.
  EXPECT_NEAR(ratePerOrgan(fit.model), movedOrgans / organs, 0.04);
  EXPECT_GE(truePositive, 0.85 * flagged);
  EXPECT_GE(truePositive, 0.85 * actual);
}

// The stems are drawn with kappa 10, so a fit that ignored the option would move away from 7.5.
// The rate passes through the block priors and back, hence the small tolerance, but a rate of 0
// must come back as exactly 0.
TEST(OrderFit, GivenValuesStayFixed) {
  const Simulated sim = simulate(6, 20, 10, 0.05, 3);
  FitOptions options;
  options.kappa = 7.5;
  options.rate = 0.2;
  const OrderFit fit = fitOrder(sim.azimuths, options);
  EXPECT_EQ(fit.model.kappa, 7.5);
  EXPECT_NEAR(ratePerOrgan(fit.model), 0.2, 1e-12);
  options.rate = 0.0;
  EXPECT_EQ(ratePerOrgan(fitOrder(sim.azimuths, options).model), 0.0);
}

// ---- qorstudy order ----------------------------------------------------------------

ProgramResult qorstudy(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::runProgram({argv, "", {}});
}

// A model directory of two records: record 1 a clean spiral, record 2 with organs 5
// and 6 swapped; names in records.csv.
void writeStudy(const ModelDir& dir, const std::string& extra = "") {
  // Lines in extra come after records 1 and 2 and have no row in records.csv, so messages about
  // them show a number without a name in brackets.
  dir.writeModel(lineOf(1, spiral(14)) + "\n" + lineOf(2, swapped(spiral(14), 5)) + "\n" + extra);
  dir.write("records.csv", "record,plant,first_row,last_row,organs\n1,wt_a,2,14,14\n2,wt_b,16,28,14\n");
}

TEST(OrderCommand, WritesOrderCsvAndTheReorderedDirectory) {
  ModelDir dir;
  writeStudy(dir);
  const ProgramResult r = qorstudy({"order", ".", "-o", "again"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("record 1 (wt_a): nothing moved\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("record 2 (wt_b): organs 5-6 swap2 (p 1.00)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("angle 137.5, kappa "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(estimated), rate "), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("order.csv"));
  const std::string csv = dir.read("again/order.csv");
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // file begins with the heading and the first row.
  EXPECT_EQ(csv.rfind("record,plant,measured_position,reconstructed_position,p_permuted,kind\n"
                      "1,wt_a,0,0,",
                      0),
            0u)
      << csv;
  // Each organ of the pair takes the other's place: measured position 5 is reconstructed as 6, and
  // 6 as 5.
  EXPECT_NE(csv.find("\n2,wt_b,5,6,"), std::string::npos);
  EXPECT_NE(csv.find("\n2,wt_b,6,5,"), std::string::npos);
  int rows = 0;
  for (char ch : csv) rows += ch == '\n';
  // One heading and a row for each of the 2 x 14 organs, moved or not.
  EXPECT_EQ(rows, 1 + 28);
  EXPECT_EQ(dir.read("again/view.v"), dir.read("view.v"));
  EXPECT_EQ(dir.read("again/pal.map"), dir.read("pal.map"));
  EXPECT_EQ(dir.read("again/records.csv"), dir.read("records.csv"));
  const std::string input = dir.read("again/input.txt");
  EXPECT_EQ(input.substr(0, input.find('\n')), lineOf(1, spiral(14)));
  // The reordered record reads back with every divergence near the canonical angle.
  const auto again = recordsOf(input);
  ASSERT_EQ(again.size(), 2u);
  const std::vector<double> az = azimuthsOf(again[1]);
  // spiral strays at most 4 degrees from 137.5; the extra 0.01 allows for the rounding of the
  // written numbers.
  for (std::size_t k = 1; k < az.size(); ++k) EXPECT_NEAR(az[k] - az[k - 1], 137.5, 4.01) << k;
  // measure takes the new directory as it is.
  const ProgramResult m = qorstudy({"measure", "again", "-o", "m.csv"});
  EXPECT_EQ(m.status, 0) << m.err;
}

TEST(OrderCommand, CsvWhereAskedAndGivenParameters) {
  ModelDir dir;
  writeStudy(dir);
  const ProgramResult r = qorstudy({"order", ".", "--csv", "o.csv", "--kappa", "12", "--rate", "0.05"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("angle 137.5, kappa 12 (given), rate 0.05 per organ (given)"), std::string::npos)
      << r.err;
  EXPECT_TRUE(dir.exists("o.csv"));
  EXPECT_FALSE(dir.exists("order.csv"));
  // The second run, without --csv, shows that order.csv is the default place and was missing above
  // only because another name was given.
  const ProgramResult d = qorstudy({"order", "."});
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_TRUE(dir.exists("order.csv"));
}

TEST(OrderCommand, ProblemsReportedWithStatus3) {
  ModelDir dir;
  // Three kinds of trouble: too few organs, a value that is not a number, and divergences whose
  // sum overflows, since 1e308 + 1e308 exceeds the largest double of about 1.8e308. Status 3 still
  // comes with a written order.csv.
  writeStudy(dir, "3 0 137.5 1 137.5 2\n4 0 137.5 1 137.5 x 137.5 3 137.5 4 137.5 5\n"
                  "5 0 1e308 1 1e308 2 1e308 3 1e308 4 137.5 5\n");
  const ProgramResult r = qorstudy({"order", "."});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("record 3: 3 organs, fewer than 4 are too few to reorder; kept as measured"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("input.txt:4: record 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("record 5: its divergences add up beyond the range of a double; kept as "
                       "measured"),
            std::string::npos)
      << r.err;
  // The record that cannot be used takes no part in the estimate: the others' stays.
  EXPECT_NE(r.err.find("record 2 (wt_b): organs 5-6 swap2 (p 1.00)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("did not settle"), std::string::npos) << r.err;
  // A record kept as measured still has its rows: the same position twice, probability 0 and kind
  // none, with the plant column empty for lack of a name.
  EXPECT_NE(dir.read("order.csv").find("\n3,,2,2,0,none\n"), std::string::npos);
}

struct OrderErrorCase {
  const char* name;
  std::vector<std::string> args;
  // 2 stands for arguments that are refused, 1 for a file or directory that cannot be used, and 0
  // for the help.
  int status;
  const char* err;
};
void PrintTo(const OrderErrorCase& c, std::ostream* os) { *os << c.name; }
const OrderErrorCase kOrderErrors[] = {
    {"Help", {"order", "--help"}, 0, ""},
    {"NoDirectory", {"order"}, 2, "qorstudy order: one model directory is needed (see --help)\n"},
    {"UnknownOption", {"order", ".", "--kapa", "3"}, 2, "qorstudy order: unknown option --kapa (see --help)\n"},
    {"KappaZero", {"order", ".", "--kappa", "0"}, 2, "qorstudy order: --kappa 0: a concentration above 0, at most 500\n"},
    {"KappaTooLarge", {"order", ".", "--kappa", "501"}, 2, "qorstudy order: --kappa 501: a concentration above 0, at most 500\n"},
    {"RateOne", {"order", ".", "--rate", "1"}, 2, "qorstudy order: --rate 1: a rate from 0, below 1\n"},
    {"RateNotANumber", {"order", ".", "--rate", "some"}, 2, "qorstudy order: --rate some: a rate from 0, below 1\n"},
    {"AngleFullTurn", {"order", ".", "--angle", "360"}, 2, "qorstudy order: --angle 360: an angle above 0 and below 360\n"},
    {"OutputIsInput", {"order", ".", "-o", "./"}, 2,
     "qorstudy order: -o ./ is DIR itself; the records in reconstructed order need a directory of their own\n"},
    {"CsvOverInput", {"order", ".", "--csv", "input.txt"}, 1,
     "qorstudy order: input.txt is an input file of .; order.csv needs another name (--csv)\n"},
    {"CsvOverRecords", {"order", ".", "--csv", "./records.csv"}, 1,
     "qorstudy order: ./records.csv is an input file of .; order.csv needs another name (--csv)\n"},
    {"OutputIsAFile", {"order", ".", "-o", "records.csv"}, 1,
     "qorstudy order: -o records.csv: not a directory\n"},
    {"NotADirectory", {"order", "nowhere"}, 1,
     "qorstudy order: nowhere/view.v: cannot be read (is nowhere a model directory?)\n"},
    {"UnknownNoise", {"order", ".", "--noise", "gauss"}, 2,
     "qorstudy order: --noise gauss: the noises are von-mises and field\n"},
    {"FieldWithoutTemperature", {"order", ".", "--noise", "field"}, 2,
     "qorstudy order: --noise field needs --temperature T, the placement law's temperature\n"},
    {"FieldWithKappa", {"order", ".", "--noise", "field", "--temperature", "0.01", "--kappa", "5"}, 2,
     "qorstudy order: --kappa is the von Mises noise's; --noise field takes none\n"},
    {"TemperatureWithoutField", {"order", ".", "--temperature", "0.01"}, 2,
     "qorstudy order: --temperature is for --noise field\n"},
    {"SetWithoutField", {"order", ".", "--set", "alpha=3"}, 2,
     "qorstudy order: --set is for --noise field\n"},
    {"TemperatureZero", {"order", ".", "--noise", "field", "--temperature", "0"}, 2,
     "qorstudy order: --temperature 0: a temperature above 0\n"},
    {"LapseOne", {"order", ".", "--noise", "field", "--temperature", "0.01", "--lapse", "1"}, 2,
     "qorstudy order: --lapse 1: a lapse from 0, below 1\n"},
    {"FieldRefusedSet", {"order", ".", "--noise", "field", "--temperature", "0.01", "--set", "alpha=-1"}, 2,
     "qorstudy order: --set alpha -1: negative: inhibition would grow with distance; use 0 or more\n"},
};
class OrderErrors : public ::testing::TestWithParam<OrderErrorCase> {};

TEST_P(OrderErrors, RefusedWithTheirMessage) {
  const OrderErrorCase& c = GetParam();
  ModelDir dir;
  writeStudy(dir);
  // Read before the run, so that the checks below can show a refused command neither changed the
  // input nor left an order.csv behind.
  const std::string input = dir.read("input.txt");
  const ProgramResult r = qorstudy(c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  // The help goes to standard output and is recognised by its usage line; every other case must
  // match the whole error text.
  if (c.status == 0) EXPECT_NE(r.out.find("Usage: qorstudy order DIR"), std::string::npos);
  else EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(dir.read("input.txt"), input);
  EXPECT_EQ(dir.exists("order.csv"), false);
}
INSTANTIATE_TEST_SUITE_P(Order, OrderErrors, ::testing::ValuesIn(kOrderErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrderCommand, NoNamesLeftFromAnOlderRun) {
  ModelDir dir;
  dir.writeModel(lineOf(1, swapped(spiral(14), 5)) + "\n");
  std::filesystem::create_directory(dir.path() + "/again");
  // An earlier run's names in the output directory, while the model itself has none. If they
  // stayed, record 1 of the new directory would be called "old" by whatever reads it next.
  dir.write("again/records.csv", "record,plant,first_row,last_row,organs\n1,old,2,14,14\n");
  const ProgramResult r = qorstudy({"order", ".", "-o", "again"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir.exists("again/records.csv"));
  EXPECT_NE(dir.read("again/order.csv").find("\n1,,5,6,"), std::string::npos);
}

// The field as the noise: the swapped pair found, the field's figures said, and the
// analysis's warnings (which the von Mises noise, taking no ring, leaves out).
TEST(OrderCommand, FieldNoiseFindsTheSwap) {
  ModelDir dir;
  writeStudy(dir);
  const ProgramResult r =
      qorstudy({"order", ".", "--noise", "field", "--temperature", "0.01", "--set", "RingPoints=30"});
  // The swap is found, but the coarse ring of 30 points brings a warning, and a warning turns the
  // status into 3.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("RingPoints 30"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("record 2 (wt_b): organs 5-6 swap2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("noise field: alpha 1, beta 1, Distance 1, T 0.01, lapse 0, rate "),
            std::string::npos)
      << r.err;
  // Writes to another file because order.csv from the field's run is still to be read below.
  const ProgramResult plain = qorstudy({"order", ".", "--csv", "plain.csv"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find("RingPoints"), std::string::npos) << plain.err;
  const std::string csv = dir.read("order.csv");
  EXPECT_NE(csv.find("\n2,wt_b,5,6,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n2,wt_b,6,5,"), std::string::npos) << csv;
}

// --fit OUT: the field's five parameters from a fit's table, which the figures say.
TEST(OrderCommand, FieldNoiseFromAFitsTable) {
  ModelDir dir;
  writeStudy(dir);
  std::filesystem::create_directory(dir.path() + "/fit");
  // The five estimates all differ, so a value taken from the wrong row would show in the printed
  // figures.
  dir.write("fit/fit.csv",
            "parameter,estimate,profile_low,profile_high,bootstrap_low,bootstrap_high,fixed,on_bound\n"
            "alpha,2.25,2,2.5,,,0,0\nbeta,0.5,0.4,0.6,,,0,0\nDistance,0.125,0.1,0.15,,,0,0\n"
            "temperature,0.02,0.01,0.03,,,0,0\nlapse,0.05,0,0.1,,,0,0\n");
  const ProgramResult r =
      qorstudy({"order", ".", "--noise", "field", "--fit", "fit", "--set", "RingPoints=36"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("noise field: alpha 2.25, beta 0.5, Distance 0.125, T 0.02, lapse 0.05, rate "),
            std::string::npos)
      << r.err;
  // This table lacks the temperature and has only two columns, so the error has to be about the
  // missing row and not about the missing intervals.
  dir.write("fit/fit.csv", "parameter,estimate\nalpha,2\nbeta,0.5\nDistance,0.1\nlapse,0\n");
  const ProgramResult lacking =
      qorstudy({"order", ".", "--noise", "field", "--fit", "fit", "--set", "RingPoints=36"});
  EXPECT_EQ(lacking.status, 1);
  EXPECT_EQ(lacking.err, "qorstudy order: fit/fit.csv: no estimate of temperature\n");
  // The table still lacks a temperature here, yet the status is 2 and not 1: giving both options
  // is refused as a matter of arguments, ahead of the table's contents.
  const ProgramResult both =
      qorstudy({"order", ".", "--noise", "field", "--fit", "fit", "--temperature", "1"});
  EXPECT_EQ(both.status, 2);
}

// measure --order reconstructed: the measures of the reordered directory, with
// order_changed last; --order measured: what measure always wrote.
TEST(MeasureInReconstructedOrder, AsTheReorderedDirectoryWithTheWindowsMarked) {
  ModelDir dir;
  writeStudy(dir);
  ASSERT_EQ(qorstudy({"order", ".", "-o", "again"}).status, 0);
  ASSERT_EQ(qorstudy({"measure", "again", "-o", "two-steps.csv"}).status, 0);
  const ProgramResult r = qorstudy({"measure", ".", "--order", "reconstructed", "-o", "direct.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream direct(dir.read("direct.csv")), steps(dir.read("two-steps.csv"));
  std::string line, expected;
  std::getline(direct, line);
  std::getline(steps, expected);
  // The direct file may differ from the two-step one only by a last column, so the heading must be
  // the other's heading with that name appended.
  EXPECT_EQ(line, expected + ",order_changed");
  int rows = 0;
  while (std::getline(direct, line) && std::getline(steps, expected)) {
    ++rows;
    // Cuts at the last comma: everything before it must equal the two-step row text for text, and
    // what follows is the order_changed flag.
    const std::size_t comma = line.rfind(',');
    EXPECT_EQ(line.substr(0, comma), expected);
    // Record 2's organs 5 and 6 were swapped: every window from prim 0 to 6 reaches
    // position 5 (MaxPrims 10), those of prims 7 and 8 start past them.
    const int record = std::stoi(line.substr(0, line.find(',')));
    // Skips two commas to reach the third column, which holds the analysed organ's position.
    const std::size_t p0 = line.find(',', line.find(',') + 1) + 1;
    const int prim = std::stoi(line.substr(p0));
    EXPECT_EQ(line.substr(comma + 1), record == 2 && prim <= 6 ? "1" : "0") << line;
  }
  // The loop ends quietly when either file runs out, so the count is what proves that all 13 rows
  // of each record were compared.
  EXPECT_EQ(rows, 2 * 13);
  ASSERT_EQ(qorstudy({"measure", ".", "-o", "plain.csv"}).status, 0);
  ASSERT_EQ(qorstudy({"measure", ".", "--order", "measured", "-o", "measured.csv"}).status, 0);
  EXPECT_EQ(dir.read("measured.csv"), dir.read("plain.csv"));
  const ProgramResult bad = qorstudy({"measure", ".", "--order", "random"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "qorstudy measure: --order random: the orders are measured and reconstructed\n");
}

// plot --order both: the two-order figure of one record; refused without --record.
TEST(PlotInBothOrders, DrawsOneRecord) {
  ModelDir dir;
  writeStudy(dir);
  const ProgramResult r = qorstudy({"plot", ".", "--record", "wt_b", "--order", "both", "-o", "f.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("f.png"));
  // Without --record the reconstructed order is accepted for the summary; it is only "both" that
  // needs a single record.
  const ProgramResult summary = qorstudy({"plot", ".", "--order", "reconstructed", "-o", "s.png"});
  EXPECT_EQ(summary.status, 0) << summary.err;
  // The two refusals are a missing record and a single analysed organ, and they share one message
  // because both leave no row of divergences to draw.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"plot", ".", "--order", "both", "-o", "g.png"},
        {"plot", ".", "--record", "1", "--prim", "0", "--order", "both", "-o", "g.png"}}) {
    const ProgramResult bad = qorstudy(args);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "qorstudy plot: --order both draws a record's divergences: give --record "
                       "R, without --prim\n");
  }
}

// An input of one blank line holds no record, which is an error with status 1 and not the status 3
// of a run that finished with problems.
TEST(OrderCommand, NoRecordIsNothingToDo) {
  ModelDir dir;
  dir.writeModel("\n");
  const ProgramResult r = qorstudy({"order", "."});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qorstudy order: .: its input file input.txt holds no record\n");
}

}  // namespace
