// The model's analysis against its literal formulation: the same doubles, bit for bit,
// and the same text, on random windows of random records (the rows of
// support/analysis_cases.h, which the core's analysis passes too).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>

#include "support/analysis_cases.h"
#include "support/literal_analysis.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "support/test_name.h"

using testing_support::CoutCapture;
using testing_support::literalAnalysis;
using testing_support::ModelDir;
using testing_support::Positions;
using testing_support::testNameOf;

namespace {

using testing_support::AnalysisCase;
using testing_support::AnalysisWindow;
using testing_support::kAnalysisCases;
using testing_support::randomAnalysisWindow;

void load(MyModel& m, const AnalysisWindow& w) {
  m.prims.clear();
  for (const core::Primordium& d : w.prims) {
    PrimordiumVertex p;
    p->age = d.age;
    p->angle = d.angle;
    p->x = p->y = std::nan("");  // the analysis must write every position it uses
    m.prims.push_back(p);
  }
  m.curPrim = w.curPrim;
  m.lastPrim = w.lastPrim;
}

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::vector<std::uint64_t> positionBits(const MyModel& m) {
  std::vector<std::uint64_t> bits;
  for (const PrimordiumVertex& p : m.prims) {
    bits.push_back(bitsOf(p->x));
    bits.push_back(bitsOf(p->y));
  }
  return bits;
}

// The window of a failure, to look at or to make again from the seed.
std::string describe(const AnalysisCase& c, int record, const AnalysisWindow& w) {
  return "seed " + std::to_string(c.seed) + ", record " + std::to_string(record) +
         ": primordium " + std::to_string(w.curPrim) + " analysed, acting up to " +
         std::to_string(w.lastPrim) + ", of " + std::to_string(w.prims.size());
}

class RandomWindows : public ::testing::TestWithParam<AnalysisCase> {};

// At the streams' default precision the text is the one every run writes; at 17
// digits the text tells every double apart, so equal text means equal doubles. Both
// literal formulations, positions recomputed in every term and read back after
// placement, must agree with the analysis. Forty windows from the row's seed.
TEST_P(RandomWindows, SameDoublesAndTextAsTheLiteralFormulation) {
  const AnalysisCase& c = GetParam();
  ModelDir dir;
  dir.writeModel("");
  MyModel m(nullptr);
  std::mt19937_64 rng(c.seed);
  std::size_t csvRead = dir.read("out.csv").size();
  {
    m.ringPoints = c.ringPoints;
    m.distance = c.distance;
    m.alpha = c.alpha;
    m.beta = c.beta;
    for (int record = 0; record < 40; ++record) {
      const AnalysisWindow w = randomAnalysisWindow(c, rng);
      m.dataId = record;
      for (const auto& [precision, positions] :
           {std::pair{6, Positions::Recomputed}, std::pair{17, Positions::Recomputed},
            std::pair{6, Positions::Placed}, std::pair{17, Positions::Placed}}) {
        SCOPED_TRACE(describe(c, record, w) + ", precision " +
                     std::to_string(precision) +
                     (positions == Positions::Placed ? ", placed positions" : ""));
        const double startAngle = 0.5 + record;

        load(m, w);
        m.bestAngle = startAngle;
        std::ostringstream literalCsv, literalOut;
        literalCsv.precision(precision);
        literalOut.precision(precision);
        literalAnalysis(m, literalCsv, literalOut, positions);
        const double literalBest = m.bestAngle;
        const std::vector<std::uint64_t> literalPositions = positionBits(m);

        load(m, w);
        m.bestAngle = startAngle;
        m.outFile.precision(precision);
        std::string out;
        {
          CoutCapture capture;
          std::cout.precision(precision);
          m.analyse();
          std::cout.precision(6);
          out = capture.text();
        }
        m.outFile.precision(6);
        const std::string csv = dir.read("out.csv");
        ASSERT_GE(csv.size(), csvRead);

        EXPECT_EQ(csv.substr(csvRead), literalCsv.str());
        EXPECT_EQ(out, literalOut.str());
        EXPECT_EQ(bitsOf(m.bestAngle), bitsOf(literalBest)) << m.bestAngle << " vs " << literalBest;
        EXPECT_EQ(positionBits(m), literalPositions);
        csvRead = csv.size();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AnalysisIdentity, RandomWindows, ::testing::ValuesIn(kAnalysisCases),
                         [](const auto& info) { return testNameOf(info.param.name); });

}  // namespace
