// The analysis against its literal formulation: the same doubles, bit for bit, and the
// same text, on random windows of random records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>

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

// How a case's records order their ages.
enum class Ages {
  Rising,     // about one apart, now and then two neighbours swapped
  Shuffled,   // any order: radii below 1, zero and negative
  ZeroRadii,  // some primordia exactly 1 / distance younger than the first: radius 0
};

struct IdentityCase {
  const char* name;
  Ages ages;
  int primordia;   // per record
  int ringPoints;
  int maxActing;   // windows take 0 to this many acting primordia
  double distance, alpha, beta;
  unsigned seed;   // of the random windows: a failure names it and the record
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name << ", seed " << c.seed; }

const IdentityCase kCases[] = {
    {"spirals on a fine ring", Ages::Rising, 60, 360, 50, 0.12, 2.5, 0.4, 20261221},
    {"spirals, many acting", Ages::Rising, 80, 36, 70, 0.3, 1, 0.1, 20261222},
    {"ring of one point", Ages::Rising, 12, 1, 10, 1, 1, 1, 20261223},
    {"ring of seven points", Ages::Shuffled, 12, 7, 10, 1, 1, 1, 20261224},
    {"no ring points", Ages::Rising, 12, 0, 10, 1, 1, 1, 20261225},
    {"ages out of order", Ages::Shuffled, 30, 36, 20, 0.5, 2, 0.5, 20261226},
    {"negative radii", Ages::Shuffled, 30, 36, 20, 3, 1.5, 0.2, 20261227},
    {"zero radii", Ages::ZeroRadii, 20, 36, 15, 0.5, 1, 1, 20261228},
    {"sums too small for the stream's format", Ages::Rising, 20, 36, 15, 0.12, 90, 3, 20261229},
    {"growing factors overflow", Ages::Rising, 20, 7, 15, 1, -400, -40, 20261230},
    {"ring too large to keep its tables", Ages::Rising, 6, 70001, 2, 0.12, 2.5, 0.4, 20261231},
};

struct Window {
  std::vector<VertexData> prims;
  int curPrim, lastPrim;
};

Window randomWindow(const IdentityCase& c, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> divergence(137.5, 10);
  Window w;
  double angle = 0, age = unit(rng) * 3;
  for (int i = 0; i < c.primordia; ++i) {
    VertexData p;
    p.angle = angle;
    switch (c.ages) {
      case Ages::Rising: p.age = age; break;
      case Ages::Shuffled: p.age = unit(rng) * c.primordia; break;
      case Ages::ZeroRadii: p.age = i % 3 == 2 ? -1 / c.distance : std::floor(unit(rng) * 8); break;
    }
    w.prims.push_back(p);
    angle += divergence(rng) / 360 * 3.1415 * 2;
    age += 0.7 + unit(rng) * 0.6;
  }
  if (c.ages == Ages::Rising && rng() % 2 == 0) {
    const std::size_t i = 1 + rng() % (w.prims.size() - 2);
    std::swap(w.prims[i].age, w.prims[i + 1].age);
  }
  if (c.ages == Ages::ZeroRadii) w.prims[0].age = 0;  // the analysed one below is prims[0]

  const int n = c.primordia;
  w.curPrim = c.ages == Ages::ZeroRadii ? 0 : static_cast<int>(rng() % n);
  w.lastPrim = std::min(w.curPrim + static_cast<int>(rng() % (c.maxActing + 1)), n - 1);
  // Now and then the empty window past the record's end that a negative MinPrims makes.
  if (rng() % 16 == 0) {
    w.curPrim = n + static_cast<int>(rng() % 3);
    w.lastPrim = n - 1;
  }
  return w;
}

void load(MyModel& m, const Window& w) {
  m.prims.clear();
  for (const VertexData& d : w.prims) {
    Primordium p;
    *p = d;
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
  for (const Primordium& p : m.prims) {
    bits.push_back(bitsOf(p->x));
    bits.push_back(bitsOf(p->y));
  }
  return bits;
}

// The window of a failure, to look at or to make again from the seed.
std::string describe(const IdentityCase& c, int record, const Window& w) {
  return "seed " + std::to_string(c.seed) + ", record " + std::to_string(record) +
         ": primordium " + std::to_string(w.curPrim) + " analysed, acting up to " +
         std::to_string(w.lastPrim) + ", of " + std::to_string(w.prims.size());
}

class RandomWindows : public ::testing::TestWithParam<IdentityCase> {};

// At the streams' default precision the text is the one every run writes; at 17
// digits the text tells every double apart, so equal text means equal doubles. Both
// literal formulations, positions recomputed in every term and read back after
// placement, must agree with the analysis. Forty windows from the row's seed.
TEST_P(RandomWindows, SameDoublesAndTextAsTheLiteralFormulation) {
  const IdentityCase& c = GetParam();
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
      const Window w = randomWindow(c, rng);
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

INSTANTIATE_TEST_SUITE_P(AnalysisIdentity, RandomWindows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testNameOf(info.param.name); });

}  // namespace
