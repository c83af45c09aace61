#pragma once
// The numeric constants of the analysis, the reading of divergences and the drawing.
//
// Each differs slightly from the textbook value a reader might put in its place, and
// each must stay as it is: stored results, every ring angle and every drawn point
// depend on these exact doubles.

namespace core {

// One full turn of the ring, radians. 6.283, not 2*pi: the ring points run from 0 to
// 6.283 * (n - 1) / n, and the gap from the last back to the first is wider than the
// others by about two ten-thousandths of a radian.
constexpr double kFullTurn = 6.283;

// Half a turn, radians, as divergences are converted: degrees / 360 * 3.1415 * 2, in
// this order, which is the same 6.283 per turn as the ring's.
constexpr double kHalfTurn = 3.1415;

// The base that both decay factors raise with pow: 2.71828, not e or exp().
constexpr double kDecayBase = 2.71828;

// The least inhibition before any ring point is sampled, and what is written when none
// is: 1e101, not infinity or the largest double.
constexpr double kNoLeast = 1e101;

}  // namespace core
