#pragma once
// Plants' measured divergences made into the model's input records.
//
// The model wants the youngest organ first and the ages growing from it. A base-first
// source (organs listed from the base of the stem up, as phenotyping tables do) is
// therefore reversed, and every divergence d, measured from the lower organ to the
// upper one, becomes -d, the angle from the upper organ to the lower one. The organs
// keep their places in the plane exactly: the reversed record is the same pattern,
// turned so that the youngest organ lies at angle 0. Apex-first sources are taken as
// they are.
//
// Ages are the organs' ranks from the plant's youngest organ (0, 1, 2, ...) unless the
// source has an age column, whose value on a row is the age of the organ that row's
// divergence leads to (the plant's first organ in source order has none and is left
// out, with a note).
//
// A missing angle (NA, empty) breaks the sequence: the organs on either side of it
// are not known to be neighbours. By default each run of organs becomes a record of
// its own, the parts of a plant named plant.1, plant.2, ...; with MissingAngles::Stop
// only the run before the first missing angle is kept. Missing angles at the end of a
// plant's listing (its apex organs when it is listed base first) are no split: those
// organs are left out, in one note. Every split and every row left out is said through
// the notes.

#include <string>
#include <vector>

#include "study/messages.h"
#include "study/import/plant_series.h"

namespace study {

enum class Order { BaseFirst, ApexFirst };
enum class MissingAngles { Split, Stop };
enum class AngleUnits { Degrees, Radians };

struct ImportOptions {
  Order order = Order::BaseFirst;
  MissingAngles missing = MissingAngles::Split;
  AngleUnits units = AngleUnits::Degrees;
};

// One input record, in the model's order.
struct ImportedRecord {
  int id = 0;  // 1, 2, ... in source order
  std::string plant;
  std::string group;  // the plant's group; empty when it has none
  int firstRow = 0;  // first and last source row of its divergences
  int lastRow = 0;
  std::vector<double> ages;         // one per organ, youngest first
  std::vector<double> divergences;  // degrees; divergences[i] from organ i to organ i + 1
  // divergences[i] as the source gives it: its sign (before a base-first source is
  // reversed) and its units (before radians are made degrees)
  std::vector<double> imported;
  AngleUnits units = AngleUnits::Degrees;
};

std::vector<ImportedRecord> makeRecords(const std::vector<PlantSeries>& plants,
                                        const ImportOptions& options, const Notes& notes);

// One record's line of the input file, its newline included.
std::string inputLine(const ImportedRecord& record);

// The model's input file: one line "id age0 d1 age1 d2 age2 ..." per record, numbers in
// their shortest round-trip form.
std::string inputFileText(const std::vector<ImportedRecord>& records);

// records.csv: record,plant,first_row,last_row,organs, and a last column group when a
// record has one.
std::string recordsCsvText(const std::vector<ImportedRecord>& records);

// Writes DIR/input.txt, DIR/records.csv and DIR/divergences.csv (study/imported_divergences.h), and view.v (the bundled example's
// parameters, InFile input.txt, OutFile results.csv) and pal.map when DIR has none;
// makes DIR when it does not exist. The files are replaced together or not at all.
// Throws StudyError when a file cannot be written, when an output is one of `sources`
// (the files imported) or another run's locked output (study/output_check.h), and when
// a record is a line longer than the model reads (core::LineReader::kMaxLine).
void writeModelDirectory(const std::string& dir, const std::vector<ImportedRecord>& records,
                         const Notes& notes, const std::vector<std::string>& sources = {});

}  // namespace study
