#pragma once
// The grid that the analysis and drawing benchmarks run over, and that the ratio
// report reads back.

namespace bench {

constexpr int kGridRings[] = {36, 360, 3600};  // RingPoints
constexpr int kGridActing[] = {1, 10, 50};     // acting primordia

}  // namespace bench
