#pragma once
// The states of the order model: what a block of consecutive organs of a record can be.
//
// A record's organs, in measured order, are cut into consecutive blocks. A block is
// one organ in its place, or two or three organs recorded out of their initiation
// order (every reordering of the block that no cut into smaller blocks gives: the
// pair swapped; of three, the two rotations and the reversal, so that an organ moves
// by at most two places), or two organs initiated at one node. Within a block the
// organs follow each other in their initiation order, `trueOrder`.

#include <array>
#include <cstddef>

namespace study::order {

enum class Kind { None, Swap2, Swap3, Coinitiated };

// "none", "swap2", "swap3", "coinitiated".
const char* kindName(Kind kind);

struct BlockState {
  Kind kind;
  int length;                   // organs in the block: 1, 2 or 3
  std::array<int, 3> trueOrder; // offsets in the block, in initiation order
};

constexpr std::size_t kStateCount = 6;
// None, Swap2, the three Swap3, Coinitiated; index 0 is the organ in its place.
const std::array<BlockState, kStateCount>& blockStates();

}  // namespace study::order
