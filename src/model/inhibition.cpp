// The analysis of one window: placement, the inhibition on the ring and at the
// analysed primordium, and the result record.
//
// Every result must be the double that the plain formulas give, term by term and in
// the same order, so the speed-ups here are only ones that change no bit: the age
// factor of an acting primordium is the same for every ring point and is computed
// once per step, the ring's cosines and sines once per ring size, the acting
// primordia's positions are copied into contiguous arrays, the terms of many ring
// points are taken in one loop, and the result lines are formatted without the
// streams' own number conversion (stream_text.h), character for character the same.

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model.h"
#include "stream_text.h"

namespace {

// 6.283, not 2*pi: stored results and every ring angle depend on this exact turn.
constexpr double kFullTurn = 6.283;
// 2.71828 raised with pow, not e or exp(): the stored results were made this way.
constexpr double kDecayBase = 2.71828;
// The least inhibition starts here, not at infinity, and is written as 1e+101 when no
// ring point is sampled.
constexpr double kNoLeast = 1e101;
// Ring points whose partial sums are held at once.
constexpr int kBlockPoints = 64;
// Largest ring whose tables are kept between steps: 1.5 MB.
constexpr int kCachedPoints = 65536;

}  // namespace

// The ring's angles, cosines and sines are kept for rings of up to kCachedPoints points;
// a larger ring has each block's values computed afresh (the same doubles), so its
// memory does not grow with the ring.
void MyModel::prepareRing() {
  if (scratch_.ringPoints == ringPoints) return;
  scratch_.ringPoints = ringPoints;
  const int n = ringPoints <= 0 ? 0 : std::min(ringPoints, kCachedPoints);
  scratch_.ringAngle.resize(n);
  scratch_.cosRing.resize(n);
  scratch_.sinRing.resize(n);
  for (int k = 0; k < n; ++k) ringPoint(k, scratch_.ringAngle[k], scratch_.cosRing[k],
                                       scratch_.sinRing[k]);
}

void MyModel::ringPoint(int k, double& angle, double& c, double& s) const {
  angle = kFullTurn * k / ringPoints;
  c = std::cos(angle);
  s = std::sin(angle);
}

namespace {

// Term j of the inhibition at (px, py): its distance factor times its age factor.
inline double term(double px, double py, double xj, double yj, double negAlpha,
                   double ageFactor) {
  const double dx = px - xj;
  const double dy = py - yj;
  return std::pow(kDecayBase, negAlpha * std::sqrt(dx * dx + dy * dy)) * ageFactor;
}

}  // namespace

double MyModel::inhibitionAt(double px, double py, int acting) const {
  const double* x = scratch_.x.data();
  const double* y = scratch_.y.data();
  const double* ageFactor = scratch_.ageFactor.data();
  const double negAlpha = -alpha;
  double sum = 0;
  for (int j = 0; j < acting; ++j) sum += term(px, py, x[j], y[j], negAlpha, ageFactor[j]);
  return sum;
}

// Block by block, the acting primordia in the outer loop and the ring points in the
// inner one: each sum still adds its terms from 0 in the order of the acting primordia,
// and every inner loop is a long run of pow calls with little between them, whatever
// the window's size. The comparisons ride along in the last pass, in ring order.
void MyModel::sampleRing(int acting, double& leastOut, double& greatestOut) {
  const double* cosRing = scratch_.cosRing.data();
  const double* sinRing = scratch_.sinRing.data();
  const double* x = scratch_.x.data();
  const double* y = scratch_.y.data();
  const double* ageFactor = scratch_.ageFactor.data();
  const double negAlpha = -alpha;
  const int points = ringPoints;
  const int last = acting - 1;
  double least = leastOut;
  double greatest = greatestOut;
  int best = -1;
  double sum[kBlockPoints];  // partial sums of the block's points
  const bool cached = points <= kCachedPoints;
  double blockCos[kBlockPoints], blockSin[kBlockPoints];
  auto compare = [&](double s, int k) {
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
      double angle;
      for (int i = 0; i < n; ++i) ringPoint(first + i, angle, blockCos[i], blockSin[i]);
    }
    const double* px = cached ? cosRing + first : blockCos;
    const double* py = cached ? sinRing + first : blockSin;
    for (int j = 0; j < last; ++j) {
      const double xj = x[j], yj = y[j], fj = ageFactor[j];
      if (j == 0)
        for (int i = 0; i < n; ++i) sum[i] = 0.0 + term(px[i], py[i], xj, yj, negAlpha, fj);
      else
        for (int i = 0; i < n; ++i) sum[i] += term(px[i], py[i], xj, yj, negAlpha, fj);
    }
    const double xj = x[last], yj = y[last], fj = ageFactor[last];
    if (last == 0)
      for (int i = 0; i < n; ++i)
        compare(0.0 + term(px[i], py[i], xj, yj, negAlpha, fj), first + i);
    else
      for (int i = 0; i < n; ++i)
        compare(sum[i] + term(px[i], py[i], xj, yj, negAlpha, fj), first + i);
  }
  leastOut = least;
  greatestOut = greatest;
  if (best >= 0) {
    if (cached) {
      bestAngle = scratch_.ringAngle[best];
    } else {
      double c, s;
      ringPoint(best, bestAngle, c, s);
    }
  }
}

void MyModel::analyse() {
  const int c = curPrim;
  const int l = lastPrim;

  // The analysed primordium sits on the ring; the others lie further out by
  // `distance` per unit of age after it.
  const int acting = l > c ? l - c : 0;
  scratch_.x.resize(acting);
  scratch_.y.resize(acting);
  scratch_.ageFactor.resize(acting);
  if (l >= c) {
    const double age0 = prims[c]->age;
    for (int i = c; i <= l; ++i) {
      VertexData& p = *prims[i];
      const double r = (p.age - age0) * distance + 1;
      p.x = std::cos(p.angle) * r;
      p.y = std::sin(p.angle) * r;
      if (i > c) {
        scratch_.x[i - c - 1] = p.x;
        scratch_.y[i - c - 1] = p.y;
        scratch_.ageFactor[i - c - 1] = std::pow(kDecayBase, -beta * (p.age - age0));
      }
    }
  }

  double least = kNoLeast;
  double greatest = 0;
  if (ringPoints >= 1) {
    prepareRing();
    sampleRing(acting, least, greatest);
  }
  // With no acting primordia the sum is 0 wherever the analysed primordium is, which
  // may lie past the record's end when MinPrims is negative.
  const double actual = acting > 0 ? inhibitionAt(prims[c]->x, prims[c]->y, acting) : 0.0;

  const int count = l - c;
  const bool writable = outFile.good();
  writeResult(count, least, greatest, actual);
  // A full disk or a vanished file would otherwise lose every later record silently;
  // a failed stream stays failed, so this is said once.
  if (writable && !outFile.good()) reportWriteFailure();
}

// The result record, then the analysis line: the same six fields, the record ending in
// a comma and the line in a seventh value instead. Each line goes out in one piece and
// is flushed, as std::endl would.
void MyModel::writeResult(int count, double least, double greatest, double actual) {
  if (!stream_text::writesLikeDefault(outFile) || !stream_text::writesLikeDefault(std::cout)) {
    outFile << dataId << "," << curPrim << "," << count << "," << least << "," << greatest
            << "," << actual << "," << std::endl;
    std::cout << dataId << "," << curPrim << "," << count << "," << least << "," << greatest
              << "," << actual << "," << actual / least << std::endl;
    return;
  }
  // The four doubles' digits first: their conversions are independent and overlap.
  const stream_text::Decimal values[] = {
      stream_text::decimal(least), stream_text::decimal(greatest),
      stream_text::decimal(actual), stream_text::decimal(actual / least)};
  char line[8 * (stream_text::kMaxLength + 1)];
  char* p = line;
  for (const int v : {dataId, curPrim, count}) {
    p = stream_text::write(p, v);
    *p++ = ',';
  }
  for (int i = 0; i < 3; ++i) {
    p = stream_text::write(p, values[i]);
    *p++ = ',';
  }
  char* const fields = p;
  *p++ = '\n';
  stream_text::writeLine(outFile, line, p - line);
  p = stream_text::write(fields, values[3]);
  *p++ = '\n';
  stream_text::writeLine(std::cout, line, p - line);
}
