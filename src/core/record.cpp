// One input line as a record, read with the stream extraction that stored results were
// read with; what stopped the line is worked out afterwards from the position the
// stream reached, so a line read whole costs nothing more.

#include "core/record.h"

#include <charconv>
#include <sstream>
#include <system_error>

#include "core/constants.h"
#include "core/shown_text.h"

namespace core {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The word of `line` that an extraction stopped in, the stream having reached `pos`: a
// failed extraction stops on the character it refused, or after a whole token that is
// out of range. Empty when it found no token at all (white space up to the end).
std::string_view wordAt(std::string_view line, std::size_t pos) {
  if (pos > line.size()) pos = line.size();
  std::size_t begin = pos, end = pos;
  if (pos < line.size() && !isBlank(line[pos])) {
    while (end < line.size() && !isBlank(line[end])) ++end;
  }
  while (begin > 0 && !isBlank(line[begin - 1])) --begin;
  return line.substr(begin, end - begin);
}

// Whether the whole word is a number too large for its field, whatever the C locale.
bool outOfRange(std::string_view word, LineProblem::Field field) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);  // from_chars takes no '+'
  const char* const end = word.data() + word.size();
  std::from_chars_result r;
  if (field == LineProblem::Field::Id) {
    int id;
    r = std::from_chars(word.data(), end, id);
  } else {
    double value;
    r = std::from_chars(word.data(), end, value);
  }
  return r.ptr == end && r.ec == std::errc::result_out_of_range;
}

void noteProblem(std::istringstream& in, std::string_view line, LineProblem::Field field,
                 LineProblem& problem) {
  // The stream's state is put back: it still decides where the reading stops.
  const std::ios_base::iostate state = in.rdstate();
  in.clear();
  const std::streamoff pos = in.tellg();
  in.setstate(state);
  const std::string_view word = wordAt(line, pos < 0 ? line.size() : static_cast<std::size_t>(pos));
  if (word.empty()) return;  // only white space was left: the line was read whole
  problem.field = field;
  problem.token = shortened(word);
  problem.outOfRange = outOfRange(word, field);
}

// A failed extraction leaves the age as it was, 0 for a new primordium. The stream
// itself stores 0 for a token that is not a number but the largest double, with its
// sign, for one out of range such as 1e400; both end the record alike.
bool readAge(std::istream& in, Primordium& p) {
  double age;
  if (!(in >> age)) return false;
  p.age = age;
  return true;
}

std::string primordia(std::size_t n) {
  return n == 1 ? std::string("one primordium") : std::to_string(n) + " primordia";
}

}  // namespace

bool readRecordLine(std::string_view line, RecordLine& out) {
  out.idRead = false;
  out.id = 0;
  out.prims.clear();
  out.divergences.clear();
  out.divergenceDropped = false;
  out.problem = LineProblem();
  if (line.size() < 3) return false;

  using Field = LineProblem::Field;
  std::istringstream in{std::string(line)};
  Primordium first;
  int id;
  if (in >> id) {
    out.idRead = true;
    out.id = id;
    if (!readAge(in, first)) noteProblem(in, line, Field::Age, out.problem);
  } else {
    noteProblem(in, line, Field::Id, out.problem);
  }
  out.prims.push_back(first);

  double angle = 0;
  // The end of the line ends the record. A token that is not a number fails its
  // extraction before the end, and a failed stream reads nothing more, so the failure
  // ends the record too: it keeps what was read up to there.
  while (!in.eof() && !in.fail()) {
    Primordium p;
    double divergence;
    in >> divergence;
    // 3.1415 * 2, not 2*pi: the ring's turn is the same 6.283.
    angle = divergence / 360 * kHalfTurn * 2 + angle;
    p.angle = angle;
    if (in.eof() || in.fail()) {  // a trailing divergence has no primordium
      if (in.fail()) noteProblem(in, line, Field::Divergence, out.problem);
      out.divergenceDropped = true;
      break;
    }
    if (!readAge(in, p)) noteProblem(in, line, Field::Age, out.problem);
    out.prims.push_back(p);
    out.divergences.push_back(divergence);
  }
  return true;
}

std::string describeProblem(const RecordLine& record) {
  using Field = LineProblem::Field;
  const LineProblem& p = record.problem;
  if (p.field == Field::None) return {};
  if (p.field == Field::Id)
    return quoted(p.token) + (p.outOfRange ? " is out of range for a record id"
                                           : " is not a record id") +
           "; the line is read as one primordium of age 0";
  std::string s = "record " + std::to_string(record.id) + ": " + quoted(p.token) +
                  (p.outOfRange ? " is out of range" : " is not a number") +
                  "; the line is read as " + primordia(record.prims.size());
  if (p.field == Field::Age) s += record.prims.size() == 1 ? " of age 0" : ", the last of age 0";
  return s;
}

}  // namespace core
