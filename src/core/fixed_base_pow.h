#pragma once
// pow(2.71828, y) for many exponents at once, each result the very double that
// std::pow(kDecayBase, y) returns in this process.
//
// Why hand-written: the analysis spends nearly all its time in this pow, and every
// published number depends on its exact bits. No vector maths library promises the
// bits of the C library's scalar pow, so the vector form is a lane-by-lane
// transcription of the C library's own algorithm for a fixed base, proven equal to it
// (tests/core/core_fixed_base_pow_test.cpp) and checked again at start-up.
//
// The algorithm (the C library's double pow, its FMA build): pow(x, y) = exp(y * log x)
// with log x as a pair of doubles hi + lo. For the fixed base that pair is a constant;
// exp then splits y * (hi + lo) into k / 128 * ln 2 + r, looks up 2^(k / 128) in a
// table of 128 entries and evaluates a fixed polynomial in r by fused multiply-adds.
// The constants and the table (fixed_base_pow_data.h) are the data of the installed
// C library's exp. Exponents off the main path go to std::pow: |y * log x| below
// 2^-54 or from 512 on (so every result that overflows, underflows or is subnormal),
// |y| below 2^-65 or from 2^63 on, NaN and the infinities.
//
// Two vector forms transcribe it: four lanes with AVX2 and FMA
// (fixed_base_pow_avx2.cpp) and eight with AVX-512F (fixed_base_pow_avx512.cpp), the
// same operations on each lane. Which form runs is decided once per process, on first
// use, from the environment variable QOR_VECTOR_POW:
// - unset or auto: the widest form the processor and the operating system support
//   (AVX-512F with FMA; else AVX2 with FMA) whose start-up self-check gives
//   std::pow's doubles; else the scalar loop of std::pow. A self-check differs where
//   the C library picked another variant of pow (e.g. its build without FMA);
// - off: the scalar loop;
// - avx2 or avx512: that form even where its self-check differs (to prove the form
//   itself in the identity tests); on: the widest form, likewise. None of them can
//   give a processor a form it lacks: then the choice is made as for auto among the
//   narrower forms, saying so.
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

enum class PowForm { scalar, avx2, avx512 };

// "scalar", "AVX2" or "AVX-512".
const char* powFormName(PowForm form);

// The form decayPow uses in this process, and why no wider one.
struct DecayPowChoice {
  PowForm form = PowForm::scalar;
  bool vector = false;  // form is not PowForm::scalar
  // Empty when the widest form runs on its own merits; else the reason in one line,
  // e.g. "the vector pow is off: pow(2.71828, -0.19873046875) is 0.8197709269959218,
  // the C library's 0.81977092699592191", or "the AVX-512 pow is off: the processor
  // lacks AVX-512F".
  std::string reason;
  bool selfCheckFailed = false;  // a vector form disagreed with std::pow at start-up
};
const DecayPowChoice& decayPowChoice();

// Each form itself, whatever the choice, for the tests and benchmarks. A vector form
// may be used only where powFormSupported(form) is true.
bool powFormSupported(PowForm form);
void decayPowIn(PowForm form, const double* y, double* out, int n);
void distanceFactorsIn(PowForm form, const double* px, const double* py, int n, double xj,
                       double yj, double negAlpha, double* out);

// The self-check's verdict on a form: empty when every one of its few thousand terms
// equals std::pow, else the first exponent that differs, described.
std::string powFormSelfCheck(PowForm form);

}  // namespace core
