// The choice among the forms of decayPow (scalar, AVX2, AVX-512), made once per
// process, and the self-check that the choice rests on.

#include "core/fixed_base_pow.h"

#include <cmath>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/constants.h"

namespace core {

// fixed_base_pow_avx2.cpp and fixed_base_pow_avx512.cpp
void decayPowAvx2(const double* y, double* out, int n);
void distanceFactorsAvx2(const double* px, const double* py, int n, double xj, double yj,
                         double negAlpha, double* out);
void decayPowAvx512(const double* y, double* out, int n);
void distanceFactorsAvx512(const double* px, const double* py, int n, double xj, double yj,
                           double negAlpha, double* out);

namespace {

void decayPowScalar(const double* y, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = std::pow(kDecayBase, y[i]);
}

void distanceFactorsScalar(const double* px, const double* py, int n, double xj, double yj,
                           double negAlpha, double* out) {
  for (int i = 0; i < n; ++i) {
    const double dx = px[i] - xj;
    const double dy = py[i] - yj;
    out[i] = std::pow(kDecayBase, negAlpha * std::sqrt(dx * dx + dy * dy));
  }
}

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

// The vector forms, widest first.
constexpr PowForm kVectorForms[] = {PowForm::avx512, PowForm::avx2};

using DecayPowFunction = void (*)(const double*, double*, int);
using DistanceFactorsFunction = void (*)(const double*, const double*, int, double, double,
                                         double, double*);

DecayPowFunction decayPowOf(PowForm form) {
  switch (form) {
    case PowForm::avx512: return decayPowAvx512;
    case PowForm::avx2: return decayPowAvx2;
    case PowForm::scalar: break;
  }
  return decayPowScalar;
}

DistanceFactorsFunction distanceFactorsOf(PowForm form) {
  switch (form) {
    case PowForm::avx512: return distanceFactorsAvx512;
    case PowForm::avx2: return distanceFactorsAvx2;
    case PowForm::scalar: break;
  }
  return distanceFactorsScalar;
}

// The state components that the operating system saves for the process (XCR0), all
// of `mask`; a processor can have AVX2 or AVX-512 that its system leaves unusable.
bool systemSaves(unsigned mask) {
#if defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & mask) == mask;
#else
  (void)mask;
  return false;
#endif
}

std::string lacking(PowForm form) {
  return form == PowForm::avx512
             ? "the processor lacks AVX-512F (or its operating system does not save its registers)"
             : "the processor lacks AVX2 or FMA";
}

std::string formPow(PowForm form) { return std::string("the ") + powFormName(form) + " pow"; }

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts)
    if (!p.empty()) text += (text.empty() ? "" : "; ") + p;
  return text;
}

DecayPowChoice choose() {
  DecayPowChoice c;
  const char* setting = std::getenv("QOR_VECTOR_POW");
  const std::string mode = setting ? setting : "";
  if (mode == "off") {
    c.reason = "the vector pow is off: QOR_VECTOR_POW=off";
    return c;
  }
  PowForm widest = PowForm::scalar;
  for (PowForm f : kVectorForms)
    if (widest == PowForm::scalar && powFormSupported(f)) widest = f;
  PowForm asked = PowForm::scalar;
  std::string setBy;  // what the setting says beside the choice
  if (mode == "on")
    asked = widest;
  else if (mode == "avx512")
    asked = PowForm::avx512;
  else if (mode == "avx2")
    asked = PowForm::avx2;
  else if (!mode.empty() && mode != "auto")
    setBy = "QOR_VECTOR_POW=" + mode + " is not off, on, auto, avx2 or avx512 and counts as auto";

  // A form asked for runs whatever its self-check says, where the processor has it.
  if (asked != PowForm::scalar && powFormSupported(asked)) {
    c.form = asked;
    c.vector = true;
    const std::string check = powFormSelfCheck(asked);
    c.selfCheckFailed = !check.empty();
    std::string against;
    if (c.selfCheckFailed)
      against = (mode == "on" ? std::string("the vector pow") : formPow(asked)) +
                " is on by QOR_VECTOR_POW=" + mode + " although " + check;
    const std::string narrower =
        asked == widest ? "" : formPow(widest) + " is off: QOR_VECTOR_POW=" + mode;
    c.reason = joined({against, narrower});
    return c;
  }
  if (asked != PowForm::scalar)
    setBy = "QOR_VECTOR_POW=" + mode + " cannot be had: " + lacking(asked);

  // Else the widest form (narrower than one asked for) whose self-check passes.
  std::string firstDifference, wider;
  for (PowForm f : kVectorForms) {
    if (asked != PowForm::scalar && f >= asked) continue;
    std::string why;
    if (!powFormSupported(f)) {
      why = lacking(f);
    } else {
      why = powFormSelfCheck(f);
      if (why.empty()) {
        c.form = f;
        c.vector = true;
        break;
      }
      c.selfCheckFailed = true;
      if (firstDifference.empty()) firstDifference = why;
    }
    if (wider.empty()) wider = formPow(f) + " is off: " + why;
  }
  std::string main;
  if (!c.vector)
    main = "the vector pow is off: " +
           (firstDifference.empty() ? lacking(PowForm::avx2) : firstDifference);
  else if (asked == PowForm::scalar)
    main = wider;
  c.reason = joined({main, setBy});
  return c;
}

}  // namespace

const char* powFormName(PowForm form) {
  switch (form) {
    case PowForm::avx512: return "AVX-512";
    case PowForm::avx2: return "AVX2";
    case PowForm::scalar: break;
  }
  return "scalar";
}

bool powFormSupported(PowForm form) {
#if defined(__x86_64__)
  // XCR0 bits: 1 SSE, 2 AVX, 5 to 7 the opmask and ZMM registers.
  switch (form) {
    case PowForm::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma") &&
             systemSaves(0xe6);
    case PowForm::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && systemSaves(0x6);
    case PowForm::scalar: break;
  }
#endif
  return form == PowForm::scalar;
}

void decayPowIn(PowForm form, const double* y, double* out, int n) { decayPowOf(form)(y, out, n); }

void distanceFactorsIn(PowForm form, const double* px, const double* py, int n, double xj,
                       double yj, double negAlpha, double* out) {
  distanceFactorsOf(form)(px, py, n, xj, yj, negAlpha, out);
}

std::string powFormSelfCheck(PowForm form) {
  const std::vector<double> y = selfCheckExponents();
  std::vector<double> vector(y.size());
  decayPowIn(form, y.data(), vector.data(), static_cast<int>(y.size()));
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
  static const DecayPowFunction form = decayPowOf(decayPowChoice().form);
  form(y, out, n);
}

void distanceFactors(const double* px, const double* py, int n, double xj, double yj,
                     double negAlpha, double* out) {
  static const DistanceFactorsFunction form = distanceFactorsOf(decayPowChoice().form);
  form(px, py, n, xj, yj, negAlpha, out);
}

}  // namespace core
