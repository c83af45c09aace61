#include "study/order/reorder_states.h"

namespace study::order {

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::None: return "none";
    case Kind::Swap2: return "swap2";
    case Kind::Swap3: return "swap3";
    case Kind::Coinitiated: return "coinitiated";
  }
  return "none";
}

const std::array<BlockState, kStateCount>& blockStates() {
  // Of three organs, 1 0 2 and 0 2 1 are a swapped pair beside an organ in its place,
  // already two blocks; only the orders that move the first or the last organ across
  // the block are blocks of three.
  static const std::array<BlockState, kStateCount> states = {{
      {Kind::None, 1, {0, 0, 0}},
      {Kind::Swap2, 2, {1, 0, 0}},
      {Kind::Swap3, 3, {1, 2, 0}},
      {Kind::Swap3, 3, {2, 0, 1}},
      {Kind::Swap3, 3, {2, 1, 0}},
      {Kind::Coinitiated, 2, {0, 1, 0}},
  }};
  return states;
}

}  // namespace study::order
