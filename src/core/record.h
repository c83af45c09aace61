#pragma once
// One line of the input file as a record: its id and its primordia.
//
// A record line is a record id (integer), the age of the first primordium, then pairs
// of divergence (degrees) and age, separated by white space (a carriage return is
// white space). The line is read token by token with a stream's formatted extraction,
// with the quirks that stored results rely on:
// - a line of fewer than 3 characters is no record;
// - the divergences accumulate into angles, degrees / 360 * 3.1415 * 2 + previous,
//   never reduced to one turn; the first primordium's angle is 0;
// - a line that ends with a divergence drops it (it has no age); a divergence followed
//   by white space only gives a primordium of age 0;
// - a token that is not a number (or is out of range: 1e400, and nan and inf, which
//   the extraction does not take) stops the line there: the primordia before it are
//   kept, and so is the one whose age it stands for, with age 0; a failed id leaves
//   the line one primordium of age 0 and no id (the caller keeps the previous one);
// - ages out of order are kept as they are; saying so is the caller's part (the
//   plug-in writes "Error: Prim-..." for each i with prims[i - 1].age > prims[i].age).
// What stopped a line is returned as data (LineProblem), never written anywhere.
//
// Threading: the functions are reentrant and keep no state; distinct RecordLine objects
// may be filled by several threads at once.

#include <string>
#include <string_view>
#include <vector>

#include "core/shown_text.h"

namespace core {

// One primordium as read: its age and cumulative angle.
struct Primordium {
  double age = 0.0;    // in the input's unit; only differences of ages are used
  double angle = 0.0;  // cumulative angular position, radians
};

// The token that stopped a line, when one did.
struct LineProblem {
  enum class Field {
    None,        // the line was read whole
    Id,          // the record id
    Age,         // an age: its primordium is kept with age 0
    Divergence,  // a divergence: no primordium is made for it
  };
  Field field = Field::None;
  std::string token;    // the white-space-separated word the extraction stopped in,
                        // shortened to kShownToken bytes (then ending in "...")
  bool outOfRange = false;  // the token is a number, too large for its field
  static constexpr std::size_t kShownToken = kShownBytes;
};

struct RecordLine {
  bool idRead = false;  // false: the id could not be read and the caller keeps its last
  int id = 0;           // the record id when idRead
  std::vector<Primordium> prims;  // in line order; at least one for a record
  // The divergences as the line gives them, degrees: divergences[i] leads from
  // prims[i] to prims[i + 1] (one fewer than prims).
  std::vector<double> divergences;
  // A divergence was read with no age after it: the plug-in made a primordium for it
  // and dropped it (so that primordium's vertex id was used up).
  bool divergenceDropped = false;
  LineProblem problem;
};

// Reads `line` (without its newline) into `out`, replacing what it held (its storage is
// reused). False when the line is no record (fewer than 3 characters): `out` is then
// empty.
bool readRecordLine(std::string_view line, RecordLine& out);

// What stopped the line and what was kept, for a person, e.g.
//   "Col0_A" is not a record id; the line is read as one primordium of age 0
//   record 7: "165,5" is not a number; the line is read as 2 primordia, the last of age 0
// Empty when the line was read whole. Bytes of the token other than printable ASCII,
// and quotes and backslashes, appear as \xNN.
std::string describeProblem(const RecordLine& record);

}  // namespace core
