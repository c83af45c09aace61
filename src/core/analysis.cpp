// The analysis of one window, near its pow floor: the ring is sampled in blocks of
// points, the acting primordia in the outer loop and the block's points in the inner
// one, so that each primordium's distance factors over a block are one call of
// distanceFactors (fixed_base_pow.h: std::pow's doubles, four at a time where the
// processor allows).
// Each sum still adds its terms from 0 in the order of the acting primordia.

#include "core/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/constants.h"
#include "core/fixed_base_pow.h"
#include "core/plane_position.h"

namespace core {

namespace {

// Ring points whose partial sums are held at once.
constexpr int kBlockPoints = 64;
// Largest ring whose tables are kept between analyses: 1.5 MB. A larger ring has each
// block's values computed afresh (the same doubles), so memory does not grow with it.
constexpr int kCachedPoints = 65536;

// Four doubles side by side, multiplied and added lane by lane: each lane the same IEEE
// operations on the same doubles as the plain loop (no fused multiply-add: neither
// build below has one). Aligned as a double, so that plain arrays can hold them.
typedef double Lanes __attribute__((vector_size(32), aligned(8)));

// One acting primordium's terms over a whole ring: sum[k] = 0 + f[k] * a for the first
// (`first`), else sum[k] += f[k] * a; four points at a time. Built for AVX2 and for
// plain x86-64 (addRingTermsAvx2, addRingTermsPlain below).
inline __attribute__((always_inline)) void addRingTermsBody(double* sum, const double* f,
                                                            double a, int n, bool first) {
  const Lanes av = {a, a, a, a};
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    Lanes fv, sv = {0.0, 0.0, 0.0, 0.0};
    std::memcpy(&fv, f + k, sizeof fv);
    if (!first) std::memcpy(&sv, sum + k, sizeof sv);
    sv = sv + fv * av;
    std::memcpy(sum + k, &sv, sizeof sv);
  }
  for (; k < n; ++k) sum[k] = (first ? 0.0 : sum[k]) + f[k] * a;
}

__attribute__((target("avx2"))) void addRingTermsAvx2(double* sum, const double* f, double a,
                                                      int n, bool first) {
  addRingTermsBody(sum, f, a, n, first);
}
void addRingTermsPlain(double* sum, const double* f, double a, int n, bool first) {
  addRingTermsBody(sum, f, a, n, first);
}

// The form of this process's vector pow (core/fixed_base_pow.h) decides, as it does
// the grid analyser's loops: QOR_VECTOR_POW=off runs the plain form, so that the
// identity tests prove both; a vector pow is chosen only where the processor has AVX2.
using AddRingTerms = void (*)(double*, const double*, double, int, bool);
AddRingTerms addRingTermsForm() {
  return decayPowChoice().form == PowForm::scalar ? addRingTermsPlain : addRingTermsAvx2;
}

}  // namespace

double ringAngle(int k, int points) { return kFullTurn * k / points; }

void Analyser::prepareRing(int points) {
  if (ring_.points == points) return;
  ring_.points = points;
  const int n = points <= 0 ? 0 : std::min(points, kCachedPoints);
  ring_.angle.resize(n);
  ring_.cos.resize(n);
  ring_.sin.resize(n);
  for (int k = 0; k < n; ++k) {
    ring_.angle[k] = ringAngle(k, points);
    ring_.cos[k] = std::cos(ring_.angle[k]);
    ring_.sin[k] = std::sin(ring_.angle[k]);
  }
}

double Analyser::inhibitionAt(double px, double py, int acting, double negAlpha) {
  factor_.resize(acting);
  double* factor = factor_.data();
  // The distances from the analysed primordium to each acting one are those from each
  // to it: px - x and x - px differ only in sign, which squaring drops exactly.
  distanceFactors(x_.data(), y_.data(), acting, px, py, negAlpha, factor);
  double sum = 0;
  for (int j = 0; j < acting; ++j) sum += factor[j] * ageFactor_[j];
  return sum;
}

void Analyser::prepareAgeFactors(const Primordium* window, int size, double beta) {
  const int acting = size > 1 ? size - 1 : 0;
  ageFactor_.resize(acting);
  for (int j = 0; j < acting; ++j)  // the exponents, raised below
    ageFactor_[j] = -beta * (window[j + 1].age - window[0].age);
  decayPow(ageFactor_.data(), ageFactor_.data(), acting);
}

// The comparisons ride along in the last pass over each block, in ring order. The sums
// are stored only when asked for: the plug-in's analysis is compiled without the store.
template <bool keepSums>
void Analyser::sampleRing(int acting, double negAlpha, int points, AnalysisResult& r,
                          double* sums, double* factors) {
  const bool cached = points <= kCachedPoints;
  const double* cosRing = ring_.cos.data();
  const double* sinRing = ring_.sin.data();
  const double* x = x_.data();
  const double* y = y_.data();
  const double* ageFactor = ageFactor_.data();
  const int last = acting - 1;
  double least = r.least;
  double greatest = r.greatest;
  int best = -1;
  double sum[kBlockPoints];  // partial sums of the block's points
  double blockCos[kBlockPoints], blockSin[kBlockPoints];
  auto compare = [&](double s, int k) {
    if constexpr (keepSums) sums[k] = s;
    // Strict comparisons: ties keep the earlier point and a NaN changes nothing.
    if (s < least) {
      least = s;
      best = k;
    }
    if (s > greatest) greatest = s;
  };
  // The step to the next block is written so that it cannot overflow near INT_MAX points.
  for (int first = 0; first < points;
       first = points - first > kBlockPoints ? first + kBlockPoints : points) {
    const int n = std::min(points - first, kBlockPoints);
    if (acting <= 0) {
      for (int i = 0; i < n; ++i) compare(0.0, first + i);
      continue;
    }
    if (!cached) {
      for (int i = 0; i < n; ++i) {
        const double angle = ringAngle(first + i, points);
        blockCos[i] = std::cos(angle);
        blockSin[i] = std::sin(angle);
      }
    }
    const double* px = cached ? cosRing + first : blockCos;
    const double* py = cached ? sinRing + first : blockSin;
    // Each primordium's distance factors at the block's points, one pow call for them
    // all, then the running sums: term = distance factor * age factor, added in order.
    // Kept factors are written in their row and read from there.
    const std::size_t stride = static_cast<std::size_t>(points) + 1;
    double blockFactor[kBlockPoints];
    double* factor = blockFactor;
    for (int j = 0; j < last; ++j) {
      if (factors) factor = factors + j * stride + first;
      distanceFactors(px, py, n, x[j], y[j], negAlpha, factor);
      const double fj = ageFactor[j];
      if (j == 0)
        for (int i = 0; i < n; ++i) sum[i] = 0.0 + factor[i] * fj;
      else
        for (int i = 0; i < n; ++i) sum[i] += factor[i] * fj;
    }
    if (factors) factor = factors + last * stride + first;
    distanceFactors(px, py, n, x[last], y[last], negAlpha, factor);
    const double fj = ageFactor[last];
    if (last == 0)
      for (int i = 0; i < n; ++i) compare(0.0 + factor[i] * fj, first + i);
    else
      for (int i = 0; i < n; ++i) compare(sum[i] + factor[i] * fj, first + i);
  }
  r.least = least;
  r.greatest = greatest;
  if (best >= 0) {
    r.bestPoint = best;
    r.bestAngle = cached ? ring_.angle[best] : ringAngle(best, points);
  }
}

AnalysisResult Analyser::analyse(const Primordium* window, int size,
                                 const AnalysisParameters& p, Point* placed,
                                 double* ringSums, double* factors) {
  // The analysed primordium sits on the ring; the others lie further out by
  // `distance` per unit of age after it.
  const int acting = size > 1 ? size - 1 : 0;
  x_.resize(acting);
  y_.resize(acting);
  double x0 = 0, y0 = 0;
  if (size >= 1) {
    const double age0 = window[0].age;
    for (int i = 0; i < size; ++i) {
      double x, y;
      planePosition(window[i], age0, p.distance, x, y);
      if (placed) placed[i] = {x, y};
      if (i == 0) {
        x0 = x;
        y0 = y;
      } else {
        x_[i - 1] = x;
        y_[i - 1] = y;
      }
    }
  }
  prepareAgeFactors(window, size, p.beta);

  AnalysisResult r;
  r.least = kNoLeast;
  r.greatest = 0;
  const double negAlpha = -p.alpha;
  if (p.ringPoints >= 1) {
    prepareRing(p.ringPoints);
    if (ringSums)
      sampleRing<true>(acting, negAlpha, p.ringPoints, r, ringSums, factors);
    else
      sampleRing<false>(acting, negAlpha, p.ringPoints, r, nullptr, factors);
  }
  r.actual = acting > 0 ? inhibitionAt(x0, y0, acting, negAlpha) : 0.0;
  if (factors) {
    const std::size_t stride = static_cast<std::size_t>(std::max(p.ringPoints, 0)) + 1;
    for (int j = 0; j < acting; ++j) factors[j * stride + stride - 1] = factor_[j];
  }
  return r;
}

AnalysisResult Analyser::resum(const Primordium* window, int size, const AnalysisParameters& p,
                               const double* factors, double* ringSums) {
  const int acting = size > 1 ? size - 1 : 0;
  prepareAgeFactors(window, size, p.beta);
  const double* ageFactor = ageFactor_.data();
  const int points = p.ringPoints;
  const std::size_t stride = static_cast<std::size_t>(std::max(points, 0)) + 1;
  AnalysisResult r;
  r.least = kNoLeast;
  r.greatest = 0;
  if (points >= 1) {
    if (!ringSums) {
      sums_.resize(static_cast<std::size_t>(points));
      ringSums = sums_.data();
    }
    double* sum = ringSums;
    // Primordium by primordium over the whole ring: each point's sum takes its terms in
    // the order of the acting primordia, as sampleRing adds them.
    if (acting == 0) std::fill(sum, sum + points, 0.0);
    static const AddRingTerms addRingTerms = addRingTermsForm();
    for (int j = 0; j < acting; ++j)
      addRingTerms(sum, factors + j * stride, ageFactor[j], points, j == 0);
    double least = r.least, greatest = r.greatest;
    int best = -1;
    for (int k = 0; k < points; ++k) {
      // Strict comparisons, as in sampleRing: ties keep the earlier point, a NaN nothing.
      const double s = sum[k];
      if (s < least) {
        least = s;
        best = k;
      }
      if (s > greatest) greatest = s;
    }
    r.least = least;
    r.greatest = greatest;
    if (best >= 0) {
      r.bestPoint = best;
      r.bestAngle = ringAngle(best, points);
    }
  }
  double actual = 0;
  for (int j = 0; j < acting; ++j) actual += factors[j * stride + stride - 1] * ageFactor[j];
  r.actual = actual;
  return r;
}

}  // namespace core
