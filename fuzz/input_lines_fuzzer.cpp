// The analysis core's reading of the input against the reading it replaced: the bytes
// are an input file, taken line by line by core::LineReader and read by
// core::readRecordLine, and by std::getline and the stream extraction written out as
// the plug-in had them. The lines, the streams' states, the record ids, the ages and
// angles (bit for bit) and the primordia made must agree, but for the byte-order mark
// that the core skips at the start; and a problem, when one is named, has its token
// and its text.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/line_reader.h"
#include "core/record.h"
#include "fuzz/fuzz_dir.h"

namespace {

struct Reading {
  bool record = false;
  bool idRead = false;
  int id = 0;
  std::vector<core::Primordium> prims;
  int made = 0;  // primordia made, the dropped one for a trailing divergence too
};

// The plug-in's reading of one line before the core, with its vertices as plain
// primordia.
Reading readAsBefore(const std::string& line) {
  Reading r;
  if (line.size() < 3) return r;
  r.record = true;
  std::istringstream in(line);
  core::Primordium first;
  ++r.made;
  int id;
  if (in >> id) {
    r.idRead = true;
    r.id = id;
  }
  double age;
  if (in >> age) first.age = age;
  r.prims.push_back(first);
  double angle = 0;
  while (!in.eof() && !in.fail()) {
    core::Primordium p;
    ++r.made;
    double divergence;
    in >> divergence;
    angle = divergence / 360 * 3.1415 * 2 + angle;
    p.angle = angle;
    if (in.eof() || in.fail()) break;
    if (in >> age) p.age = age;
    r.prims.push_back(p);
  }
  return r;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream before(text), after(text);
  core::LineReader reader;
  core::RecordLine record;
  std::string expected, line;
  for (long long n = 1; !before.eof(); ++n) {
    if (n > static_cast<long long>(size) + 2) fuzzing::fail("more lines than bytes");
    std::getline(before, expected);
    if (n == 1 && expected.compare(0, 3, "\xEF\xBB\xBF") == 0) expected.erase(0, 3);
    const core::LineReader::Result got = reader.next(after, line);
    if (got.status != core::LineReader::Status::Line) fuzzing::fail("a short line not read");
    if (got.number != n) fuzzing::fail("line numbers disagree");
    if (line != expected) fuzzing::fail("lines disagree");
    if (after.rdstate() != before.rdstate()) fuzzing::fail("stream states disagree");

    const Reading old = readAsBefore(expected);
    const bool isRecord = core::readRecordLine(line, record);
    if (isRecord != old.record) fuzzing::fail("records disagree");
    if (!isRecord) {
      if (!record.prims.empty()) fuzzing::fail("primordia for no record");
      continue;
    }
    if (record.idRead != old.idRead || (old.idRead && record.id != old.id))
      fuzzing::fail("ids disagree");
    if (record.prims.size() != old.prims.size()) fuzzing::fail("primordium counts disagree");
    for (size_t i = 0; i < old.prims.size(); ++i)
      if (!sameBits(record.prims[i].age, old.prims[i].age) ||
          !sameBits(record.prims[i].angle, old.prims[i].angle))
        fuzzing::fail("ages or angles disagree");
    if (static_cast<int>(record.prims.size()) + (record.divergenceDropped ? 1 : 0) != old.made)
      fuzzing::fail("primordia made disagree");
    const bool named = record.problem.field != core::LineProblem::Field::None;
    if (named == core::describeProblem(record).empty()) fuzzing::fail("problem text");
    if (named && record.problem.token.empty()) fuzzing::fail("a problem without its token");
    if (record.problem.token.size() > core::LineProblem::kShownToken + 3)
      fuzzing::fail("token not shortened");
  }
  return 0;
}
