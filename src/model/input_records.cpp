// Turning one line of the input file into the current record's primordia.
//
// The line and its reading are the analysis core's (core/line_reader.h,
// core/record.h); here the record becomes vertices, and what the reading found is
// said: the age-order and debug lines on standard output, as they always were, and
// every line that could not be read whole on util::err.

#include <iostream>

#include "host/err.h"
#include "model/model.h"

namespace {

// Primordia of the last line read whose storage is kept for the next: 1 MiB.
constexpr std::size_t kKeptPrimordia = 65536;

}  // namespace

bool MyModel::readRecord() {
  std::string line;
  const core::LineReader::Result got = inputLines_.next(inFile, line);
  auto at = [&] { return "input line " + std::to_string(got.number); };
  switch (got.status) {
    case core::LineReader::Status::Line:
      break;
    case core::LineReader::Status::TooLong:
      inputProblems_.report(at() + " is longer than " +
                         std::to_string(core::LineReader::kMaxLine >> 20) +
                         " MiB; it is skipped up to its newline");
      return false;
    case core::LineReader::Status::Skipped:
      if (inFile.eof()) inputProblems_.sayUnlisted();
      return false;
    case core::LineReader::Status::GaveUp:
      util::err << "MyModel: input line " << got.number << " goes on past "
                << (core::LineReader::kMaxSkipped >> 30)
                << " GiB without a newline; the input is not a file of lines, and ends there\n"
                << Qt::flush;
      inputProblems_.sayUnlisted();
      return false;
    case core::LineReader::Status::ReadError:
      // A failed read gives an empty line, as a file that could not be opened does.
      if (debugLevel >= 2) std::cout << "Input line read:" << std::endl;
      util::err << "MyModel: cannot read input file \"" << QString::fromStdString(inFileName)
                << "\" at line " << got.number << ": " << QString::fromStdString(got.error)
                << "; the input ends there\n"
                << Qt::flush;
      inputProblems_.sayUnlisted();
      return false;
  }
  if (debugLevel >= 2) std::cout << "Input line read:" << line << std::endl;
  if (got.carriageReturns)
    inputProblems_.report(at() + " holds carriage returns with more text after them: carriage "
                            "returns are not line ends, so the line is read as one record");
  const bool record = core::readRecordLine(line, record_);
  if (record) {
    if (record_.idRead) dataId = record_.id;
    for (std::size_t i = 0; i < record_.prims.size(); ++i) {
      const core::Primordium& read = record_.prims[i];
      PrimordiumVertex p;
      p->age = read.age;
      p->angle = read.angle;
      if (i > 0 && record_.prims[i - 1].age > read.age)
        std::cout << "Error: Prim-" << i << ", age-" << read.age << ", previous age-"
                  << record_.prims[i - 1].age << std::endl;
      prims.push_back(p);
    }
    // The reading made a primordium for a trailing divergence and dropped it; its
    // vertex id stays used up.
    if (record_.divergenceDropped) PrimordiumVertex();
    if (record_.problem.field != core::LineProblem::Field::None)
      inputProblems_.report(at() + ": " + core::describeProblem(record_));
    if (debugLevel >= 2) {
      std::cout << "DataId-" << dataId << " Prims-" << prims.size() << std::endl;
      std::cout << "  first prim age-" << prims.front()->age << " last prim age-"
                << prims.back()->age << std::endl;
    }
  }
  // A long record's primordia are vertices now; their copy is not kept for the run.
  if (record_.prims.capacity() > kKeptPrimordia) record_ = core::RecordLine();
  if (inFile.eof()) inputProblems_.sayUnlisted();
  return record;
}
