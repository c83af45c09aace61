#pragma once
// pow(2.71828, y) for many exponents at once, each result the very double that
// std::pow(kDecayBase, y) returns in this process.
//
// Why hand-written: the analysis spends nearly all its time in this pow, and every
// published number depends on its exact bits. No vector maths library promises the
// bits of the C library's scalar pow, so the vector form is a lane-by-lane
// transcription of the C library's own algorithm for a fixed base, proven equal to it
// (tests/core_fixed_base_pow_test.cpp) and checked again at start-up.
//
// The algorithm (the C library's double pow, its FMA build): pow(x, y) = exp(y * log x)
// with log x as a pair of doubles hi + lo. For the fixed base that pair is a constant;
// exp then splits y * (hi + lo) into k / 128 * ln 2 + r, looks up 2^(k / 128) in a
// table of 128 entries and evaluates a fixed polynomial in r by fused multiply-adds.
// The constants and the table (fixed_base_pow_avx2.cpp) are the data of the installed
// C library's exp (readable with a debugger from its debug symbols) and agree with the
// algorithm's definition (each table entry is 2^(i / 128) as a double and its
// rounding error). Exponents off the main path go to std::pow: |y * log x| below
// 2^-54 or from 512 on (so every result that overflows, underflows or is subnormal),
// |y| below 2^-65 or from 2^63 on, NaN and the infinities.
//
// Which form runs is decided once per process, on first use:
// - the scalar loop of std::pow when the processor lacks AVX2 or FMA, when the
//   start-up self-check finds any of its terms different from std::pow (the C library
//   picked another variant of pow, e.g. its build without FMA), or when the
//   environment says QOR_VECTOR_POW=off;
// - the 4-lane AVX2 form otherwise. QOR_VECTOR_POW=on keeps it even when the
//   self-check differs (to prove the vector form itself in the identity tests); it
//   cannot give it to a processor without AVX2 and FMA.
//
// Threading: every function may be called from any number of threads at once.

#include <string>

namespace core {

// out[i] = std::pow(kDecayBase, y[i]) for i in 0 .. n - 1, bit for bit. `out` may be `y`.
void decayPow(const double* y, double* out, int n);

// The distance factors of the primordium at (xj, yj) at the points (px[i], py[i]),
// i < n: out[i] = std::pow(kDecayBase, negAlpha * std::sqrt(dx * dx + dy * dy)) with
// dx = px[i] - xj and dy = py[i] - yj, each operation rounded on its own (no fused
// multiply-add), bit for bit. In the form decayPow uses.
void distanceFactors(const double* px, const double* py, int n, double xj, double yj,
                     double negAlpha, double* out);

// The form decayPow uses in this process, and why the other is not used.
struct DecayPowChoice {
  bool vector = false;  // the AVX2 form
  // Empty when the vector form runs on its own merits; else the reason in one line,
  // e.g. "the vector pow is off: pow(2.71828, -0.19873046875) is 0.8197709269959218,
  // the C library's 0.81977092699592191".
  std::string reason;
  bool selfCheckFailed = false;  // the vector form disagreed with std::pow at start-up
};
const DecayPowChoice& decayPowChoice();

// The two forms themselves, whatever the choice, for the tests and benchmarks. The
// vector ones may be called only where vectorPowSupported() is true.
void decayPowScalar(const double* y, double* out, int n);
void decayPowVector(const double* y, double* out, int n);
void distanceFactorsScalar(const double* px, const double* py, int n, double xj, double yj,
                           double negAlpha, double* out);
void distanceFactorsVector(const double* px, const double* py, int n, double xj, double yj,
                           double negAlpha, double* out);
bool vectorPowSupported();  // the processor has AVX2 and FMA

// The self-check's verdict on the vector form: empty when every one of its few
// thousand terms equals std::pow, else the first exponent that differs, described.
std::string vectorPowSelfCheck();

}  // namespace core
