/*
 * Generates noisy spiral records from seeded generators and prepares models to be timed on them.
 * WindowModel writes one record to its directory, reads it into the model and analyses once in
 * silence, which places the primordia. squaredDistances reads those positions back, so it must
 * come after that analysis.
 */
#include "bench/bench_support.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace bench {

std::map<std::string, std::string> benchParameters(int ringPoints, int minPrims, int maxPrims) {
  return {{"RingPoints", std::to_string(ringPoints)},
          {"MinPrims", std::to_string(minPrims)},
          {"MaxPrims", std::to_string(maxPrims)},
          {"Distance", "0.12"},
          {"alpha", "2.5"},
          {"beta", "0.4"},
          {"PrimSect", "24"},
          {"InhibScale", "0.6"}};
}

std::string spiralRecord(int id, int primordia, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> firstAge(0.0, 2.0), step(0.7, 1.3);
  std::normal_distribution<double> divergence(137.5, 2.5);
  std::vector<double> ages;
  double age = firstAge(rng);
  for (int i = 0; i < primordia; ++i) {
    ages.push_back(age);
    age += step(rng);
  }
  // i runs from 1 to primordia - 2, so the first age stays in place and i + 1 is still in range;
  // with 3 primordia i can only be 1. The size test comes first because 2 primordia would make the
  // modulus 0.
  if (primordia > 2 && rng() % 4 == 0) {
    const std::size_t i = 1 + rng() % (primordia - 2);
    std::swap(ages[i], ages[i + 1]);
  }
  char token[32];
  std::string line = std::to_string(id);
  for (int i = 0; i < primordia; ++i) {
    if (i > 0) {
      std::snprintf(token, sizeof token, " %.2f", divergence(rng));
      line += token;
    }
    std::snprintf(token, sizeof token, " %.3f", ages[i]);
    line += token;
  }
  return line;
}

std::string spiralInput(int records, int primordia, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string text;
  for (int r = 1; r <= records; ++r) text += spiralRecord(r, primordia, rng) + "\n";
  return text;
}

SilentModel::SilentModel(MyModel& m) : m_(m), cout_(std::cout.rdbuf(&null_)) {
  static_cast<std::ostream&>(m_.outFile).rdbuf(&null_);
}

SilentModel::~SilentModel() {
  // A file stream's own rdbuf() still returns its file buffer, so nothing had to be saved for it
  // as was done for std::cout.
  static_cast<std::ostream&>(m_.outFile).rdbuf(m_.outFile.rdbuf());
  std::cout.rdbuf(cout_);
}

namespace {

std::string oneRecord(int primordia) {
  std::mt19937_64 rng(20261221);
  return spiralRecord(1, primordia, rng) + "\n";
}

}  // namespace

WindowModel::WindowModel(int ringPoints, int acting)
    : dir(oneRecord(acting + 1), benchParameters(ringPoints, 1, acting)) {
  model.readRecord();
  model.curPrim = 0;
  // With acting = 10 the record has 11 primordia: number 0 is analysed and 1 to 10 act on it.
  model.lastPrim = acting;
  SilentModel silent(model);
  model.analyse();
}

std::vector<double> squaredDistances(const MyModel& m) {
  std::vector<double> sq;
  const int c = m.curPrim;
  auto termsAt = [&](double px, double py) {
    for (int j = c + 1; j <= m.lastPrim; ++j) {
      const double dx = px - m.prims[j]->x, dy = py - m.prims[j]->y;
      sq.push_back(dx * dx + dy * dy);
    }
  };
  for (int k = 0; k < m.ringPoints; ++k) {
    const double phi = 6.283 * k / m.ringPoints;
    termsAt(std::cos(phi), std::sin(phi));
  }
  // A ring of 360 points with 10 acting gives 3,600 terms above and 10 more here.
  if (m.lastPrim > c) termsAt(m.prims[c]->x, m.prims[c]->y);
  return sq;
}

}  // namespace bench
