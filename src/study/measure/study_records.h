#pragma once
// The records of a model directory's input file, read by the plug-in's own reader,
// with the names that DIR/records.csv gives them.

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "core/record.h"
#include "study/messages.h"

namespace study {

struct StudyRecord {
  std::size_t index = 0;  // 0, 1, ... in file order: the null model's seeds use it
  int id = 0;             // the record id, as the plug-in takes it (a line without a
                          // readable id keeps the one before it)
  long long line = 0;     // line of the input file
  std::string plant;      // from records.csv; empty when there is none
  std::string group;      // from records.csv's group column; empty when there is none
  std::string text;       // the line as read
  bool readWhole = true;  // false: a token stopped the line (see core/record.h)
  std::vector<core::Primordium> prims;
  // The divergences as imported (study/imported_divergences.h): divergences[p] is the
  // one between primordium p and p + 1, in `divergenceUnits` ("degrees" or "radians"),
  // with the sign of the table it came from; the input line's own (degrees) for
  // records that were not imported.
  std::vector<double> divergences;
  std::string divergenceUnits = "degrees";
};

// Reads every record of `path` as the plug-in does: lines shorter than 3 characters are
// no records, and a line that a token stops keeps what was read before it. Each
// stopped line, each record with ages out of order and each unusable line (too long,
// a read error) is said through `notes`, with its file and line. Throws StudyError
// when the file cannot be opened.
std::vector<StudyRecord> readStudyRecords(const std::string& path, const Notes& notes);
// The same from a stream, named `path` in the notes.
std::vector<StudyRecord> readStudyRecords(std::istream& in, const std::string& path,
                                          const Notes& notes);

// The plant of each record, as a unit index 0, 1, ... in the order plants first appear:
// records with the same plant name (records.csv's plant column) are one plant, a record
// without a name is a plant of its own. A plant split into several records is one
// unit of replication (the bootstrap draws plants; the verdict counts them).
std::vector<int> plantUnits(const std::vector<StudyRecord>& records);

// record id -> plant name from a records.csv (as `qorstudy import` writes it); empty
// when the file does not exist. Throws StudyError when it exists but has no record
// and plant columns, or a record id that is not an integer.
std::map<int, std::string> readRecordNames(const std::string& path);

// record id -> group from a records.csv's group column; empty when the file or the
// column does not exist. Throws StudyError as readRecordNames does.
std::map<int, std::string> readRecordGroups(const std::string& path);

// The model directory's records: its view.v's input file, named from records.csv.
std::vector<StudyRecord> readDirectoryRecords(const std::string& dir, const std::string& inFile,
                                              const Notes& notes);

}  // namespace study
