/*
 * Builds the list of records that the rest of the study indexes. readStudyRecords turns the
 * input's lines into records, and readDirectoryRecords then looks up each record's id in the maps
 * made from records.csv to give it a plant and a group, and hands the list to
 * applyImportedDivergences. plantUnits later turns the plant names into unit numbers. Trouble in a
 * line of the input is told through the notes and what could be read is kept, whereas a bad record
 * id in records.csv throws.
 */
#include "study/measure/study_records.h"

#include <climits>
#include <filesystem>
#include <optional>

#include "core/line_reader.h"
#include "core/shown_text.h"
#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "study/import/imported_divergences.h"
#include "study/number_text.h"

namespace fs = std::filesystem;

namespace study {

std::vector<StudyRecord> readStudyRecords(const std::string& path, const Notes& notes) {
  InputFile in(path, kInputFileLimit);
  std::vector<StudyRecord> records = readStudyRecords(in.stream(), path, notes);
  in.finish();
  return records;
}

std::vector<StudyRecord> readStudyRecords(std::istream& in, const std::string& path,
                                          const Notes& notes) {
  // An empty Notes is allowed; calling it without the test would throw std::bad_function_call.
  auto note = [&](long long line, const std::string& text) {
    if (notes) notes(path + ":" + std::to_string(line) + ": " + text);
  };
  std::vector<StudyRecord> records;
  core::LineReader reader;
  core::RecordLine parsed;
  std::string line;
  // Carried from line to line, so ids need not be unique: lines with the ids 4, none readable and
  // 7 give 4, 4 and 7. Lines before the first readable id get 0.
  int id = 0;
  while (in.good()) {
    const core::LineReader::Result r = reader.next(in, line);
    if (r.status == core::LineReader::Status::TooLong) {
      note(r.number, "longer than " + std::to_string(core::LineReader::kMaxLine) +
                         " bytes; left out, as the plug-in leaves it out");
      continue;
    }
    if (r.status == core::LineReader::Status::Skipped) continue;
    if (r.status == core::LineReader::Status::ReadError) {
      note(r.number, "cannot be read (" + r.error + "); the records after it are lost");
      break;
    }
    // A failed read that left no text is the end of the input, not an empty record. One that did
    // leave text is still parsed.
    if (in.fail() && line.empty()) break;
    // Lines that are no records leave before the id is taken over, so they cannot change the id of
    // the records after them.
    if (!core::readRecordLine(line, parsed)) continue;
    if (parsed.idRead) id = parsed.id;
    StudyRecord rec;
    // Counts the records kept, not the lines: a line left out makes no gap, and records[i].index
    // is i.
    rec.index = records.size();
    rec.id = id;
    rec.line = r.number;
    rec.text = line;
    rec.readWhole = parsed.problem.field == core::LineProblem::Field::None;
    rec.prims = parsed.prims;
    rec.divergences = parsed.divergences;
    if (!rec.readWhole) note(r.number, core::describeProblem(parsed));
    // Ages may stay equal or rise along a record. With ages 1, 3, 2 the note names primordium 2,
    // counted from 0. Only the first such place is noted, and the record is kept in its order.
    for (std::size_t i = 1; i < rec.prims.size(); ++i)
      if (rec.prims[i - 1].age > rec.prims[i].age) {
        note(r.number, "record " + std::to_string(id) + ": primordium " + std::to_string(i) +
                           " (age " + numberText(rec.prims[i].age) +
                           ") is younger than the one before it (age " +
                           numberText(rec.prims[i - 1].age) + "); analysed as it is");
        break;
      }
    records.push_back(std::move(rec));
  }
  return records;
}

namespace {

// record id -> its value in `column`; nothing when the file has no such column.
std::optional<std::map<int, std::string>> recordColumn(const std::string& path,
                                                       const std::string& column) {
  std::map<int, std::string> names;
  std::error_code ec;
  // A missing file gives an empty map, not nullopt. readRecordNames relies on the difference: no
  // file is fine, a file without the columns is an error.
  if (!fs::exists(fs::symlink_status(path, ec))) return names;
  const DelimitedTable table = readDelimitedTable(path, kRecordNamesLimit);
  // plantColumn is the index of whichever column was asked for, so it is the group column for
  // readRecordGroups. -1 stands for not found; a header name that occurs twice resolves to its
  // last place.
  int recordColumn = -1, plantColumn = -1;
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (table.header[i] == "record") recordColumn = static_cast<int>(i);
    if (table.header[i] == column) plantColumn = static_cast<int>(i);
  }
  if (recordColumn < 0 || plantColumn < 0) return std::nullopt;
  for (const TextLine& row : table.rows) {
    // A row shorter than the header reads as empty in the fields it lacks.
    const auto field = [&](int c) { return c < static_cast<int>(row.fields.size()) ? row.fields[c] : ""; };
    // The range test is written as a negation so that NaN, which fails both comparisons, is
    // refused as well. 3.5 is refused because its cast gives 3, while 3.0 is taken as 3.
    const auto id = parseNumber(field(recordColumn));
    // The range first: a cast of a double beyond int's range is undefined.
    if (!id || !(*id >= INT_MIN && *id <= INT_MAX) || *id != static_cast<int>(*id))
      throw StudyError(path + ":" + std::to_string(row.number) + ": record " +
                       core::shown(field(recordColumn)) + " is not an integer");
    // A later row with the same id replaces the earlier one. An empty field is stored as an empty
    // name, which plantUnits treats like no name.
    names[static_cast<int>(*id)] = field(plantColumn);
  }
  return names;
}

}  // namespace

std::map<int, std::string> readRecordNames(const std::string& path) {
  const auto names = recordColumn(path, "plant");
  if (!names) throw StudyError(path + ": no record and plant columns");
  return *names;
}

std::map<int, std::string> readRecordGroups(const std::string& path) {
  const auto groups = recordColumn(path, "group");
  return groups ? *groups : std::map<int, std::string>{};
}

std::vector<StudyRecord> readDirectoryRecords(const std::string& dir, const std::string& inFile,
                                              const Notes& notes) {
  const fs::path input = fs::path(inFile).is_absolute() ? fs::path(inFile) : fs::path(dir) / inFile;
  std::vector<StudyRecord> records = readStudyRecords(input.string(), notes);
  const std::string csv = (fs::path(dir) / "records.csv").string();
  // Read before the groups, so a records.csv that has a group column but no plant column throws
  // here.
  const std::map<int, std::string> names = readRecordNames(csv);
  const std::map<int, std::string> groups = readRecordGroups(csv);
  // The lookup goes by id, so records that share an id get the same plant and group.
  for (StudyRecord& r : records) {
    const auto it = names.find(r.id);
    if (it != names.end()) r.plant = it->second;
    const auto g = groups.find(r.id);
    if (g != groups.end()) r.group = g->second;
  }
  applyImportedDivergences((fs::path(dir) / kDivergencesFile).string(), input.string(), records,
                           notes);
  return records;
}

// Plants "A", "", "B", "A" give the units 0, 1, 2, 0.
std::vector<int> plantUnits(const std::vector<StudyRecord>& records) {
  std::map<std::string, int> named;
  std::vector<int> units;
  int next = 0;
  for (const StudyRecord& r : records) {
    if (r.plant.empty()) {
      units.push_back(next++);
      continue;
    }
    // emplace leaves an existing entry alone and returns it, so a known plant keeps its first
    // number. `next` moves on only for a new plant, which keeps the numbers without gaps.
    const auto [at, added] = named.emplace(r.plant, next);
    if (added) ++next;
    units.push_back(at->second);
  }
  return units;
}

}  // namespace study
