// The choice between the scalar and the vector decayPow, made once per process, and
// the self-check that the choice rests on.

#include "core/fixed_base_pow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/constants.h"

namespace core {

// fixed_base_pow_avx2.cpp
void decayPowAvx2(const double* y, double* out, int n);
void distanceFactorsAvx2(const double* px, const double* py, int n, double xj, double yj,
                         double negAlpha, double* out);

namespace {

// The self-check's exponents: the decays the model reaches, -0.37 * k / 1024 for
// k = 1 .. 4096 (0 to -1.5, where most terms of an analysis lie), magnitudes from
// 2^-70 to 2^12 of both signs (the tiny, the ordinary, the underflowing and the
// overflowing), the special values, and exponents whose results differ by an ulp
// between the C library's builds of pow with and without FMA, so that a process whose
// library took the other build keeps the scalar pow.
std::vector<double> selfCheckExponents() {
  std::vector<double> y;
  for (int k = 1; k <= 4096; ++k) y.push_back(-k / 1024.0 * 0.37);
  for (int k = 0; k < 1024; ++k) {
    const double magnitude = std::ldexp(1.0 + (k % 37) / 37.0, -70 + k * 82 / 1024);
    y.push_back(k % 2 ? magnitude : -magnitude);
  }
  for (int k : {550, 4443, 4527, 6121, 6511, 7640, 7741, 8489, 8554, 9681, 9957, 14155})
    y.push_back(-k / 1024.0 * 0.37);
  for (double special : std::initializer_list<double>{0.0, -0.0, 1e-320, -1e-320, 745.2, -745.2, 709.8, -709.8, -708.4,
                         -744.4, 1e300, -1e300, INFINITY, -INFINITY, NAN})
    y.push_back(special);
  return y;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

DecayPowChoice choose() {
  DecayPowChoice c;
  const char* setting = std::getenv("QOR_VECTOR_POW");
  const std::string mode = setting ? setting : "";
  if (mode == "off") {
    c.reason = "the vector pow is off: QOR_VECTOR_POW=off";
    return c;
  }
  if (!vectorPowSupported()) {
    c.reason = "the vector pow is off: the processor lacks AVX2 or FMA";
    return c;
  }
  const std::string check = vectorPowSelfCheck();
  c.selfCheckFailed = !check.empty();
  if (mode == "on") {
    c.vector = true;
    if (c.selfCheckFailed) c.reason = "the vector pow is on by QOR_VECTOR_POW=on although " + check;
    return c;
  }
  c.vector = !c.selfCheckFailed;
  if (c.selfCheckFailed) c.reason = "the vector pow is off: " + check;
  if (!mode.empty() && mode != "auto")
    c.reason += (c.reason.empty() ? "" : "; ") + std::string("QOR_VECTOR_POW=") + mode +
                " is not off, on or auto and counts as auto";
  return c;
}

}  // namespace

void decayPowScalar(const double* y, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = std::pow(kDecayBase, y[i]);
}

void decayPowVector(const double* y, double* out, int n) { decayPowAvx2(y, out, n); }

void distanceFactorsScalar(const double* px, const double* py, int n, double xj, double yj,
                           double negAlpha, double* out) {
  for (int i = 0; i < n; ++i) {
    const double dx = px[i] - xj;
    const double dy = py[i] - yj;
    out[i] = std::pow(kDecayBase, negAlpha * std::sqrt(dx * dx + dy * dy));
  }
}

void distanceFactorsVector(const double* px, const double* py, int n, double xj, double yj,
                           double negAlpha, double* out) {
  distanceFactorsAvx2(px, py, n, xj, yj, negAlpha, out);
}

bool vectorPowSupported() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

std::string vectorPowSelfCheck() {
  const std::vector<double> y = selfCheckExponents();
  std::vector<double> vector(y.size());
  decayPowAvx2(y.data(), vector.data(), static_cast<int>(y.size()));
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double scalar = std::pow(kDecayBase, y[i]);
    if (!sameBits(vector[i], scalar)) {
      char text[160];
      std::snprintf(text, sizeof text, "pow(2.71828, %.17g) is %.17g, the C library's %.17g",
                    y[i], vector[i], scalar);
      return text;
    }
  }
  return "";
}

const DecayPowChoice& decayPowChoice() {
  static const DecayPowChoice choice = choose();
  return choice;
}

void decayPow(const double* y, double* out, int n) {
  static const bool vector = decayPowChoice().vector;
  if (vector)
    decayPowAvx2(y, out, n);
  else
    decayPowScalar(y, out, n);
}

void distanceFactors(const double* px, const double* py, int n, double xj, double yj,
                     double negAlpha, double* out) {
  static const bool vector = decayPowChoice().vector;
  if (vector)
    distanceFactorsAvx2(px, py, n, xj, yj, negAlpha, out);
  else
    distanceFactorsScalar(px, py, n, xj, yj, negAlpha, out);
}

}  // namespace core
