#pragma once
// The analysis window of a primordium: which primordia of a record act on it.
//
// A record of `count` primordia is analysed primordium by primordium from 0 on. For
// primordium `first`, the window is `first` .. `last`: `last` = first + maxPrims,
// clipped to count - 1. The record ends (no window, and no later one) once fewer than
// or as many as minPrims primordia follow `first` (first + minPrims >= count), or when
// `first` is the largest int and could not be advanced. The sums are taken in 64 bits,
// so extreme MinPrims and MaxPrims do not overflow; the quirks of the step cycle are
// kept: a negative maxPrims makes `last` smaller than `first` (an empty window, a
// negative Prims count), and a negative minPrims lets `first` run on past the record's
// end, with `last` clipped to count - 1.
//
// Threading: reentrant.

namespace core {

// True, with `last` set, when primordium `first` of a record of `count` primordia is
// analysed; false when the record ends at `first`.
bool analysisWindow(int first, long long count, int minPrims, int maxPrims, int& last);

}  // namespace core
