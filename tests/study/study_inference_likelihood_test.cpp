// The field model's likelihood: against a NumPy transcription of its definition on small
// cases, its numerical range, its independence of the thread count, and the ring's
// sampling on the bundled measured stems.

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "study/inference/likelihood.h"
#include "study/inference/placement_law.h"
#include "study/import/long_table.h"
#include "support/program.h"
#include "study/import/record_import.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

namespace {

using study::StudyParameters;
using study::StudyRecord;
using study::inference::FieldLikelihood;
using study::inference::FieldParameters;

// A record youngest first: ages 0, 1, 2, ... and the angles given (radians).
StudyRecord recordOf(const std::vector<double>& angles) {
  StudyRecord r;
  for (std::size_t i = 0; i < angles.size(); ++i)
    r.prims.push_back({static_cast<double>(i), angles[i]});
  return r;
}

// Divergences of 137.5 degrees with small irregularities, as measured stems have them.
std::vector<double> spiral(int n, double wobble) {
  // The irregularity is a sine of the index, so it is the same in each run. With wobble 0.2, organ
  // 0 stands at 0 and organ 1 at 2.3998 + 0.2 * sin(1.7) = 2.598. Angles are not wrapped: organ 8
  // lies beyond 19 radians, so the likelihood has to cope with several turns.
  std::vector<double> a;
  for (int i = 0; i < n; ++i) a.push_back(2.3998 * i + wobble * std::sin(1.7 * i));
  return a;
}

// One row feeds both sides of the comparison: the test copies the limits into StudyParameters for
// FieldLikelihood, and caseJson writes the same values for the Python script. A field added here
// has to reach both, or the two compute different things.
struct LikelihoodCase {
  const char* name;
  std::vector<std::vector<double>> records;  // angles, youngest first
  int minPrims, maxPrims, ringPoints;
  FieldParameters f;
};

// The last braces of a row fill FieldParameters in the order alpha, beta, distance, temperature,
// lapse. The rows go to the edges on purpose: alpha and beta both 0, temperatures of 1e-5 and 1e4,
// a lapse of 0, and a record of two organs with minPrims 0.
const LikelihoodCase kCases[] = {
    {"LapseZero", {spiral(9, 0.2)}, 3, 5, 360, {2.5, 0.4, 0.12, 0.05, 0}},
    {"WithLapse", {spiral(9, 0.3)}, 3, 5, 360, {2.5, 0.4, 0.12, 0.2, 0.25}},
    {"RingPointsEight", {spiral(7, 0.1)}, 1, 3, 8, {2.5, 0.4, 0.12, 0.1, 0}},
    {"FlatRingLeftOut", {spiral(6, 0.1)}, 1, 4, 60, {0, 0, 0.12, 0.1, 0.1}},
    {"TinyTemperature", {spiral(8, 0.4)}, 2, 4, 90, {3, 0.2, 0.3, 1e-5, 0.05}},
    {"LargeTemperature", {spiral(8, 0.4)}, 2, 4, 90, {3, 0.2, 0.3, 1e4, 0}},
    {"TwoRecordsSomeWithNothingActing", {spiral(6, 0.5), {0.3, 1.1}}, 0, 3, 45,
     {1.5, 0.8, 0.5, 0.3, 0.01}},
};

std::string caseJson(const LikelihoodCase& c) {
  std::ostringstream out;
  // Seventeen significant digits bring a double back exactly. The default six would already move
  // an angle near 19 by up to 5e-5, far more than the 1e-9 the results may differ by.
  out.precision(17);
  out << "{\"records\": [";
  for (std::size_t r = 0; r < c.records.size(); ++r) {
    out << (r ? ", " : "") << "[";
    // The age written is the index, as recordOf sets it, so both sides see the same pairs of age
    // and angle.
    for (std::size_t i = 0; i < c.records[r].size(); ++i)
      out << (i ? ", " : "") << "[" << i << ", " << c.records[r][i] << "]";
    out << "]";
  }
  out << "], \"min_prims\": " << c.minPrims << ", \"max_prims\": " << c.maxPrims
      << ", \"ring_points\": " << c.ringPoints << ", \"alpha\": " << c.f.alpha
      << ", \"beta\": " << c.f.beta << ", \"distance\": " << c.f.distance
      << ", \"temperature\": " << c.f.temperature << ", \"lapse\": " << c.f.lapse << "}";
  return out.str();
}

// The fixture holds no state; it exists to carry the parameter type for TEST_P.
class NumpyTranscription : public ::testing::TestWithParam<LikelihoodCase> {};

TEST_P(NumpyTranscription, GivesTheSameLogLikelihood) {
  const LikelihoodCase& c = GetParam();
  std::vector<StudyRecord> records;
  for (const auto& angles : c.records) records.push_back(recordOf(angles));
  StudyParameters p;
  p.minPrims = c.minPrims;
  p.maxPrims = c.maxPrims;
  p.analysis.ringPoints = c.ringPoints;
  FieldLikelihood likelihood(records, p);
  const study::inference::LikelihoodValue v = likelihood.evaluate(c.f);

  // mkstemp overwrites the six X characters in place, so the path must be a writable array and not
  // a pointer to a literal. The unique name keeps cases that run at the same time apart.
  char path[] = "/tmp/qor_likelihood_case_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string json = caseJson(c);
  // A partial write counts as a failure too, since the script would otherwise read truncated JSON.
  ASSERT_EQ(write(fd, json.data(), json.size()), static_cast<ssize_t>(json.size()));
  close(fd);
  const testing_support::ProgramResult py = testing_support::runProgram(
      {{QOR_PYTHON, std::string(QOR_TEST_DATA) + "/inference/reference_likelihood.py", path}});
  // Removed before the status is asserted, because a failing ASSERT returns from the test at once
  // and would leave the file behind.
  std::remove(path);
  ASSERT_EQ(py.status, 0) << py.err;
  std::istringstream in(py.out);
  double expected = 0;
  // If the script's output ends early, the counts not reached stay -1, which no number of organs
  // can equal, so the comparisons below fail instead of passing on a default.
  int used = -1, left = -1;
  in >> expected >> used >> left;
  EXPECT_EQ(v.used, used);
  EXPECT_EQ(v.uninformative, left);
  // The tolerance is absolute near 0 and relative for large values: an expected -40 allows a
  // difference of 4.1e-8.
  EXPECT_NEAR(v.logLikelihood, expected, 1e-9 * (1 + std::fabs(expected)));
  EXPECT_TRUE(std::isfinite(v.logLikelihood));
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Likelihood, NumpyTranscription, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bundled measured stems as `qorstudy import` makes them, with the example's view.v.
std::vector<StudyRecord> measuredExample() {
  // Import reports through a callback; this one drops the messages to keep the test output short.
  // The records are then written as input text and parsed again in memory, so they carry whatever
  // precision that text form keeps.
  const study::Notes quiet = [](const std::string&) {};
  const auto plants = study::readLongTable(std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv",
                                           {}, quiet);
  std::istringstream in(study::inputFileText(study::makeRecords(plants, {}, quiet)));
  return study::readStudyRecords(in, "input.txt", quiet);
}

TEST(LikelihoodOnMeasuredStems, DoublingRingPointsMovesEachOrganByLessThanAThousandth) {
  const std::vector<StudyRecord> records = measuredExample();
  StudyParameters coarse = study::readStudyParameters(QOR_EXAMPLES_DIR);
  StudyParameters fine = coarse;
  // fine starts as a copy of coarse, so the ring is the one setting in which the two likelihoods
  // differ.
  fine.analysis.ringPoints *= 2;
  const FieldParameters f{coarse.analysis.alpha, coarse.analysis.beta, coarse.analysis.distance,
                          0.05, 0.1};
  FieldLikelihood a(records, coarse), b(records, fine);
  const std::vector<double> ta = a.organTerms(f), tb = b.organTerms(f);
  ASSERT_EQ(ta.size(), tb.size());
  // Guards against an import that yields few organs, with which the bound on the worst change
  // would hold trivially.
  ASSERT_GT(ta.size(), 100u);
  double worst = 0;
  for (std::size_t i = 0; i < ta.size(); ++i) {
    // An organ without a term is NaN. Both rings must agree on which organs those are, since the
    // next line skips them and a term that appeared or vanished would go unseen.
    ASSERT_EQ(std::isnan(ta[i]), std::isnan(tb[i])) << "organ " << i;
    if (!std::isnan(ta[i])) worst = std::max(worst, std::fabs(ta[i] - tb[i]));
  }
  EXPECT_LT(worst, 1e-3);
  std::printf("largest change of an organ's term, RingPoints %d to %d: %.3g\n",
              coarse.analysis.ringPoints, fine.analysis.ringPoints, worst);
}

TEST(LikelihoodOnMeasuredStems, SameDoublesOnAnyNumberOfThreads) {
  const std::vector<StudyRecord> records = measuredExample();
  const StudyParameters p = study::readStudyParameters(QOR_EXAMPLES_DIR);
  const FieldParameters f{2.0, 0.3, 0.2, 0.1, 0.05};
  FieldLikelihood one(records, p, 1), four(records, p, 4);
  // Compared with ==, without a tolerance: floating-point addition depends on its order, so the
  // total must not depend on which thread finishes first.
  EXPECT_EQ(one.evaluate(f).logLikelihood, four.evaluate(f).logLikelihood);
}

TEST(LikelihoodOnMeasuredStems, ChangingTemperatureOrLapseReanalysesNothing) {
  const std::vector<StudyRecord> records = measuredExample();
  const StudyParameters p = study::readStudyParameters(QOR_EXAMPLES_DIR);
  FieldLikelihood l(records, p);
  // The counter is read after a change of temperature and lapse, then the first parameters return
  // and must give the identical double. The count of 2 at the end comes from the change of beta
  // from 0.3 to 0.35, so the return to the first values added none.
  const double first = l.evaluate({2.0, 0.3, 0.2, 0.1, 0.05}).logLikelihood;
  l.evaluate({2.0, 0.3, 0.2, 0.3, 0.2});
  EXPECT_EQ(l.analyses(), 1);
  EXPECT_EQ(l.evaluate({2.0, 0.3, 0.2, 0.1, 0.05}).logLikelihood, first);
  l.evaluate({2.0, 0.35, 0.2, 0.1, 0.05});
  EXPECT_EQ(l.analyses(), 2);
}

// A change of beta alone raises only the age factors: every organ's term is the double
// of a likelihood that analyses the rings afresh, and no distance factor is recomputed
// until alpha or Distance changes.
TEST(LikelihoodOnMeasuredStems, ChangingBetaAloneReusesTheDistanceFactors) {
  const std::vector<StudyRecord> records = measuredExample();
  const StudyParameters p = study::readStudyParameters(QOR_EXAMPLES_DIR);
  FieldLikelihood l(records, p, 3);
  // Asked first, since the counts below hold just when the factors can be kept for these records.
  ASSERT_TRUE(l.canKeepDistanceFactors());
  l.keepDistanceFactors(true);
  l.evaluate({2.0, 0.3, 0.2, 0.1, 0.05});
  // No beta equals the one evaluated before it, so each step needs one new analysis. The list
  // includes 0 and ends on the starting value 0.3, reached from 1.3, to show that nothing is left
  // over from the betas between.
  for (const double beta : {0.45, 0.0, 1.3, 0.3}) {
    SCOPED_TRACE("beta " + std::to_string(beta));
    const FieldParameters f{2.0, beta, 0.2, 0.07, 0.02};
    const std::vector<double> reused = l.organTerms(f);
    FieldLikelihood fresh(records, p);
    const std::vector<double> expected = fresh.organTerms(f);
    ASSERT_EQ(reused.size(), expected.size());
    for (std::size_t i = 0; i < reused.size(); ++i) {
      // NaN is unequal to itself, so a pair of NaN has to be skipped here; a NaN on one side alone
      // still fails the assertion below.
      if (std::isnan(reused[i]) && std::isnan(expected[i])) continue;
      ASSERT_EQ(reused[i], expected[i]) << "organ " << i;
    }
  }
  // One analysis for the first evaluate and one for each of the four betas. The distance factors
  // come from the first alone; the two calls that follow change distance and then alpha, which
  // brings their count to 3.
  EXPECT_EQ(l.analyses(), 5);
  EXPECT_EQ(l.distanceAnalyses(), 1);
  l.evaluate({2.0, 0.3, 0.25, 0.1, 0.05});
  l.evaluate({2.1, 0.3, 0.25, 0.1, 0.05});
  EXPECT_EQ(l.distanceAnalyses(), 3);
  // Not kept any more: a change of beta alone recomputes them.
  l.keepDistanceFactors(false);
  l.evaluate({2.1, 0.35, 0.25, 0.1, 0.05});
  EXPECT_EQ(l.distanceAnalyses(), 4);
}

// The law is a density on the circle: it integrates to 1 whatever T and the lapse.
TEST(PlacementLaw, IntegratesToOneOverTheCircle) {
  const int points = 720;
  std::vector<double> sums(points);
  for (int k = 0; k < points; ++k) sums[k] = 1.0 + 0.4 * std::cos(3.0 * k * 6.283 / points);
  double least = sums[0];
  for (double s : sums) least = std::min(least, s);
  for (double T : {1e-3, 0.1, 10.0})
    for (double eps : {0.0, 0.3}) {
      double total = 0;
      // Each ring point stands for an arc of kCircle / 720, so density times arc, added up, must
      // be 1. The sums run from about 0.6 to 1.4, which makes T = 1e-3 very sharp and T = 10
      // nearly flat.
      for (int k = 0; k < points; ++k)
        total += std::exp(study::inference::logPlacement(sums.data(), points, least, sums[k],
                                                         {T, eps})) *
                 study::inference::kCircle / points;
      EXPECT_NEAR(total, 1.0, 1e-12) << "T " << T << " lapse " << eps;
    }
}

}  // namespace
