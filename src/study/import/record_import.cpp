/*
 * Converts plants, as the importers list them, into model records and writes these to a directory.
 * makeRecords cuts a plant at its missing angles and turns each piece with at least one divergence
 * into a record; the text functions print the records. writeModelDirectory runs its checks and
 * completes all its temporary files before the first commit(), so the order of its steps matters.
 * A record made here has one age more than it has divergences, and inputLine depends on that.
 */
#include "study/import/record_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include "study/atomic_file.h"
#include "study/import/bundled_example.h"
#include "core/line_reader.h"
#include "core/shown_text.h"
#include "study/file_reading.h"
#include "study/import/imported_divergences.h"
#include "study/number_text.h"
#include "study/output_check.h"
#include "study/measure/study_parameters.h"

namespace fs = std::filesystem;

namespace study {

namespace {

// Organs of one plant in source order: organ k > 0 is reached from organ k - 1 by
// row k - 1.
struct Run {
  // A run of n organs has n - 1 divergences, all present; first == last is a lone organ with none.
  int first = 0;  // organs first..last, both included
  int last = 0;
};

// Where the row that leads to `organ` stands, as file:line:column for a JSON element with a known
// position and as file:row otherwise. Organ 0 has no such row, so `organ` must be at least 1.
std::string rowText(const PlantSeries& p, int organ) {
  const DivergenceRow& r = p.rows[organ - 1];
  if (r.column > 0) return p.source + ":" + std::to_string(r.line) + ":" + std::to_string(r.column);
  return p.source + ":" + std::to_string(r.row);
}

}  // namespace

std::vector<ImportedRecord> makeRecords(const std::vector<PlantSeries>& plants,
                                        const ImportOptions& options, const Notes& notes) {
  auto note = [&](const std::string& line) {
    if (notes) notes(line);
  };
  std::vector<ImportedRecord> records;
  for (const PlantSeries& listed : plants) {
    // Missing angles at the end of the listing leave those organs out, in one line.
    std::size_t kept = listed.rows.size();
    while (kept > 0 && !listed.rows[kept - 1].divergence) --kept;
    // The angles 137, 140, null, null give kept 2 and trailing 2. Cutting the end first keeps it
    // from being reported as a split into lone organs.
    const std::size_t trailing = listed.rows.size() - kept;
    PlantSeries trimmed;
    if (trailing > 0) {
      trimmed = PlantSeries{listed.name, listed.source, listed.group,
                            {listed.rows.begin(), listed.rows.begin() + static_cast<long>(kept)}};
      // The end of the listing is the apex when it starts at the base, and the base when it starts
      // at the apex.
      const char* end = options.order == Order::BaseFirst ? " apex " : " base ";
      note(rowText(listed, static_cast<int>(kept) + 1) + ": " + std::to_string(trailing) + end +
           (trailing == 1 ? "organ" : "organs") + " of plant " + core::shown(listed.name) +
           (trailing == 1 ? " has" : " have") + " no angle: left out");
      // Each angle was missing, and the note above has said so. A plant listed with no rows at all
      // does not stop here; it goes on as a single organ and gets its own note below.
      if (kept == 0) continue;
    }
    const PlantSeries& plant = trailing > 0 ? trimmed : listed;
    const int organs = static_cast<int>(plant.rows.size()) + 1;
    // Looking at the first row is enough only if a plant's rows all have an age or all lack one;
    // the age is dereferenced below without another test.
    const bool ageColumn = !plant.rows.empty() && plant.rows.front().age.has_value();
    // Organ 0 has no age of its own when ages come from a column.
    const int start = ageColumn ? 1 : 0;
    if (ageColumn)
      note(rowText(plant, 1) + ": plant " + core::shown(plant.name) +
           ": the age column gives no age to the organ before this row; it and this row's "
           "divergence are left out");

    // Cuts the plant wherever a divergence is missing. The angles 137, null, 140, 135 join five
    // organs, 0 to 4; row 2 is missing, so the runs are 0..1 and 2..4. The organ after the gap
    // starts the next run.
    std::vector<Run> runs;
    Run run{start, start};
    for (int k = start + 1; k < organs; ++k) {
      if (plant.rows[k - 1].divergence) {
        run.last = k;
        continue;
      }
      runs.push_back(run);
      run = {k, k};
    }
    // The last run has no gap after it to close it. This also means there is always at least one
    // run, so front() below is valid.
    runs.push_back(run);

    if (options.missing == MissingAngles::Stop && runs.size() > 1) {
      // Counts the missing row itself, hence the - 1 in the note. In the example above the first
      // run ends at organ 1, so dropped is 5 - 1 - 1 = 3: the missing row and the 2 after it.
      const int dropped = organs - 1 - runs.front().last;
      note(rowText(plant, runs.front().last + 1) + ": plant " + core::shown(plant.name) +
           ": missing angle; --na stop leaves out this row and the " +
           std::to_string(dropped - 1) + " after it");
      runs.resize(1);
    }
    // Taken after the cut above, so a plant stopped at its first gap is not also reported as
    // split.
    const bool split = runs.size() > 1;
    std::vector<std::string> made;  // per run: "record N, name", or why there is none
    for (const Run& r : runs) {
      if (r.last == r.first) {
        made.push_back("no record (a lone organ)");
        // In a split plant the note about the gap already says that this side gives no record.
        if (!split) note(plant.source + ": plant " + core::shown(plant.name) + ": no divergence: no record");
        continue;
      }
      ImportedRecord rec;
      // Ids count the records made so far over all plants, so lone organs leave no hole in the
      // numbering.
      rec.id = static_cast<int>(records.size()) + 1;
      // Every part keeps the plant's name: the plant, not the record, is the unit that
      // the bootstrap draws and the verdict counts.
      rec.plant = plant.name;
      rec.group = plant.group;
      rec.units = options.units;
      // Row r.first leads from the run's first organ to its second, so it belongs to this run; the
      // loop below widens the range to the other rows used.
      rec.firstRow = rec.lastRow = plant.rows[r.first].row;
      // Model order: the j-th primordium is organ k of the source.
      const int count = r.last - r.first + 1;
      const bool reverse = options.order == Order::BaseFirst;
      for (int j = 0; j < count; ++j) {
        const int k = reverse ? r.last - j : r.first + j;
        // Without an age column the age is the number of steps from the apex, counted over the
        // whole plant and not per run. For the runs 0..1 and 2..4 listed from the base, the second
        // run gets the ages 0, 1, 2 and the first 3, 4, so the pieces keep their place in the
        // plant.
        double age;
        if (ageColumn)
          age = *plant.rows[k - 1].age;
        else
          age = reverse ? organs - 1 - k : k;
        rec.ages.push_back(age);
        // The first primordium has an age but no divergence leading to it.
        if (j == 0) continue;
        // The divergence between the previous primordium and this one.
        const DivergenceRow& row = plant.rows[(reverse ? k + 1 : k) - 1];
        // Present for certain: a run never reaches across a missing angle. When reversed, the
        // previous primordium is organ k + 1, and the row between the two is the one that leads to
        // k + 1.
        double d = *row.divergence;
        if (options.units == AngleUnits::Radians) d = d * 180.0 / M_PI;
        // A finite angle can still overflow in the conversion: 1e307 radians times 180 is beyond
        // the range of a double.
        if (!std::isfinite(d))
          throw StudyError(rowText(plant, (reverse ? k + 1 : k)) + ": plant " +
                           core::shown(plant.name) + ": angle " + numberText(*row.divergence) +
                           " radians is " + numberText(d) + " degrees, not a finite angle");
        // Walking the stem the other way turns each angle's sign. Subtracting from 0.0 instead of
        // negating keeps a zero angle from becoming -0.
        rec.divergences.push_back(reverse ? 0.0 - d : d);
        // The value as the source gave it, in its own units and sign, but in the record's order.
        rec.imported.push_back(*row.divergence);
        rec.firstRow = std::min(rec.firstRow, row.row);
        rec.lastRow = std::max(rec.lastRow, row.row);
      }
      // Ages from a column may run either way. A decrease is only noted, once per record, at its
      // first place.
      for (std::size_t j = 1; j < rec.ages.size(); ++j)
        if (rec.ages[j] < rec.ages[j - 1]) {
          note(plant.source + ": plant " + core::shown(plant.name) + ": ages decrease from the youngest "
               "organ on (record " + std::to_string(rec.id) +
               ", primordium " + std::to_string(j) + "); the model reports it and analyses "
               "them as they are");
          break;
        }
      made.push_back("record " + std::to_string(rec.id));
      records.push_back(std::move(rec));
    }
    // runs[i].first is the organ just after the gap, so rowText names the missing row itself. made
    // has one entry per run, lone organs included, which keeps both lists in step.
    for (std::size_t i = 1; i < runs.size(); ++i)
      note(rowText(plant, runs[i].first) + ": plant " + core::shown(plant.name) +
           ": missing angle, the plant is split: the organs before it are " + made[i - 1] +
           "; the organs after it are " + made[i]);
  }
  return records;
}

// One line per record: the id, the first age, then a divergence and an age for each further organ.
// It needs at least one age.
std::string inputLine(const ImportedRecord& r) {
  std::string text = std::to_string(r.id) + " " + numberText(r.ages[0]);
  for (std::size_t i = 0; i < r.divergences.size(); ++i) {
    text += ' ';
    text += numberText(r.divergences[i]);
    text += ' ';
    text += numberText(r.ages[i + 1]);
  }
  text += '\n';
  return text;
}

std::string inputFileText(const std::vector<ImportedRecord>& records) {
  std::string text;
  for (const ImportedRecord& r : records) text += inputLine(r);
  return text;
}

std::string recordsCsvText(const std::vector<ImportedRecord>& records) {
  // The group column is there for all records or for none, so each line has as many fields as the
  // header.
  const bool groups = std::any_of(records.begin(), records.end(),
                                  [](const ImportedRecord& r) { return !r.group.empty(); });
  std::string text = groups ? "record,plant,first_row,last_row,organs,group\n"
                            : "record,plant,first_row,last_row,organs\n";
  for (const ImportedRecord& r : records)
    text += std::to_string(r.id) + "," + csvField(r.plant) + "," + std::to_string(r.firstRow) +
            "," + std::to_string(r.lastRow) + "," + std::to_string(r.ages.size()) +
            (groups ? "," + csvField(r.group) : "") + "\n";
  return text;
}

namespace {

// Whether the files hold the same bytes, read a piece at a time.
bool sameContent(const std::string& a, const std::string& b) {
  InputFile x(a, kInputFileLimit), y(b, kInputFileLimit);
  char p[1 << 16], q[1 << 16];
  for (;;) {
    x.stream().read(p, sizeof p);
    y.stream().read(q, sizeof q);
    const std::streamsize n = x.stream().gcount();
    // The lengths are compared first, so memcmp looks only at bytes that both reads have filled. A
    // length of 0 on both sides means that both files ended without a difference.
    if (n != y.stream().gcount() || std::memcmp(p, q, static_cast<std::size_t>(n)) != 0) return false;
    if (n == 0) return true;
  }
}

// The lines of a file, read a piece at a time; 0 when it cannot be read.
std::size_t lineCount(const std::string& path) {
  try {
    InputFile in(path, kInputFileLimit);
    std::size_t lines = 0;
    char piece[1 << 16];
    do {
      in.stream().read(piece, sizeof piece);
      lines += static_cast<std::size_t>(std::count(piece, piece + in.stream().gcount(), '\n'));
    } while (in.stream().gcount() > 0);
    return lines;
  } catch (const StudyError&) {
    return 0;
  }
}

// The records of an earlier import, or the user's own file of that name, are gone once
// it is written over: a note names it unless it held nothing or just the same text.
void noteReplaced(const AtomicFile& file, const Notes& notes) {
  std::error_code ec;
  if (!notes || !fs::exists(file.path(), ec)) return;
  const std::size_t lines = lineCount(file.path());
  bool same = false;
  // If either file cannot be read, same stays false and the replacement is noted.
  try {
    same = sameContent(file.path(), file.temporary());
  } catch (const StudyError&) {
  }
  if (lines > 0 && !same)
    notes(file.path() + ": replaced (it held " + std::to_string(lines) + " lines)");
}

}  // namespace

void writeModelDirectory(const std::string& dir, const std::vector<ImportedRecord>& records,
                         const Notes& notes, const std::vector<std::string>& sources) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The result of create_directories is not looked at: what counts is that the directory is there
  // now, whether new or old.
  if (!fs::is_directory(dir)) throw StudyError(dir + ": cannot make this directory");
  const fs::path d(dir);
  const std::pair<const char*, std::string> bundled[] = {{"view.v", bundledParameters()},
                                                         {"pal.map", bundledPalette()}};
  std::vector<NamedFile> outputs = {{(d / "input.txt").string(), "the input file"},
                                    {(d / "records.csv").string(), "the records' plant names"},
                                    {(d / kDivergencesFile).string(), "the divergences as imported"}};
  // symlink_status does not follow links, so a link whose target is gone still counts as the
  // user's file and is kept.
  for (const auto& [name, text] : bundled)
    if (!fs::exists(fs::symlink_status(d / name, ec))) outputs.push_back({(d / name).string(), ""});
  std::vector<NamedFile> inputs;
  for (const std::string& s : sources) inputs.push_back({s, "the table being imported"});
  checkOutputs(outputs, inputs);

  // Every file is written aside and synced before any is renamed into place, so that a
  // failure (a full disk, a plant too long for the model) leaves DIR as it was.
  AtomicFile input(outputs[0].path), names(outputs[1].path), divergences(outputs[2].path);
  divergences.write(std::string(kDivergencesHeader) + "\n");
  for (const ImportedRecord& r : records) {
    const std::string line = inputLine(r);
    // The newline is not counted against the limit. Throwing here is early enough, since nothing
    // has been committed yet.
    if (line.size() - 1 > core::LineReader::kMaxLine)
      throw StudyError("plant " + core::shown(r.plant) + " (record " + std::to_string(r.id) +
                       "): " + std::to_string(r.ages.size()) + " organs make a line of " +
                       std::to_string(line.size() - 1) + " bytes, longer than the " +
                       std::to_string(core::LineReader::kMaxLine >> 20) +
                       " MiB the model reads; split the plant; nothing is written");
    input.write(line);
    divergences.write(divergencesCsvLines(r));
  }
  names.write(recordsCsvText(records));
  std::vector<std::unique_ptr<AtomicFile>> added;
  for (const auto& [name, text] : bundled) {
    if (fs::exists(fs::symlink_status(d / name, ec))) continue;
    added.push_back(std::make_unique<AtomicFile>((d / name).string()));
    added.back()->write(text);
  }
  input.finish();
  names.finish();
  divergences.finish();
  for (const auto& f : added) f->finish();
  // The notes belong between finish() and commit(): the new text must be complete to be compared,
  // and the old file must still be in place to be counted.
  noteReplaced(input, notes);
  noteReplaced(names, notes);
  noteReplaced(divergences, notes);
  input.commit();
  names.commit();
  divergences.commit();
  for (const auto& f : added) f->commit();

  for (const auto& [name, text] : bundled) {
    // Files added in this call need no note; those left are the ones that were already there. The
    // copy n = name is needed because C++17 lambdas cannot capture a structured binding.
    if (std::any_of(added.begin(), added.end(),
                    [&, n = name](const auto& f) { return f->path() == (d / n).string(); }))
      continue;
    std::string also;
    if (std::string(name) == "view.v") {
      // The import is already in place, so a parameter file that cannot be read becomes part of
      // the note instead of an error.
      try {
        const std::string in = readStudyParameters(dir).inFile;
        if (in != "input.txt")
          also = "; its InFile is " + core::shown(in) + ", not the input.txt written here";
      } catch (const StudyError& e) {
        also = std::string("; ") + e.what();
      }
    }
    if (notes) notes((d / name).string() + ": kept as it is" + also);
  }
}

}  // namespace study
