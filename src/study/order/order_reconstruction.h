#pragma once
// A study's records put back in initiation order: the order model fitted to every
// record, each record's most probable order and its organs' posteriors, as order.csv,
// as lines of the model's input file and as a model directory.

#include <string>
#include <vector>

#include "study/messages.h"
#include "study/order/order_fit.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

namespace study::order {

// Fewer organs than this leave too few divergences to tell a reordering from noise.
constexpr std::size_t kLeastOrgans = 4;

struct OrganPlace {
  int measured = 0;       // position in the record, from 0 at the apex
  int reconstructed = 0;  // position in the most probable initiation order
  double pPermuted = 0;   // posterior probability of being out of its regular place
  Kind kind = Kind::None; // the kind of the best path's block that holds the organ
};

struct RecordOrder {
  bool tooShort = false;        // fewer than kLeastOrgans organs: left as measured
  bool notFinite = false;       // an azimuth beyond the range of a double: left as measured
  int sign = 1;                 // the direction of the record's spiral
  std::vector<int> states;      // the best path, block by block
  std::vector<int> initiation;  // measured position of the k-th organ in initiation order
  std::vector<OrganPlace> organs;
  bool changed() const;         // some organ has another position
};

struct StudyOrder {
  OrderFit fit;
  std::vector<RecordOrder> records;  // one per study record, in record order
};

// The record's organs' azimuths, degrees, as the divergences give them (infinite where
// their sum leaves the range of a double).
std::vector<double> azimuthsOf(const StudyRecord& record);

StudyOrder reconstructOrder(const std::vector<StudyRecord>& records, const FitOptions& options);

// order.csv: record,plant,measured_position,reconstructed_position,p_permuted,kind.
std::string orderCsvText(const std::vector<StudyRecord>& records, const StudyOrder& order);

// Writes orderCsvText to `path`; throws StudyError when it cannot be written.
void writeOrderCsv(const std::string& path, const std::vector<StudyRecord>& records,
                   const StudyOrder& order);

// "record 4 (Col0_04)", or "record 4" for a record without a plant name.
std::string recordName(const StudyRecord& record);

// Why a record is kept as measured, e.g. "record 2: 3 organs, fewer than 4 are too few
// to reorder; kept as measured"; empty when it was reordered.
std::string keptAsMeasuredText(const StudyRecord& record, const RecordOrder& order);

// The model's figures, e.g. "angle 137.5, kappa 29.7324 (estimated), rate 0.0776779 per
// organ (estimated)".
std::string fitText(const FitOptions& options, const OrderFit& fit);

// Said when the estimate did not settle; empty when it did.
std::string unsettledText(const OrderFit& fit);

// What the best path moved, for a person, e.g. "organs 7-8 swap2 (p 0.98); organs
// 12-13 coinitiated (p 0.91)", or "nothing moved".
std::string movedText(const RecordOrder& order);

// The record as a line of the input file in its reconstructed order: the azimuths
// follow the organs, the ages stay with the positions, and each divergence is given in
// the turn that the record's measured divergences mostly use ([0, 360) or (-360, 0]).
// A record that nothing changed keeps its line as read.
std::string reorderedLine(const StudyRecord& record, const RecordOrder& order);

// DIR2 as a model directory of the records in reconstructed order: DIR's view.v,
// pal.map and records.csv copied (a records.csv in DIR2 is removed when DIR has
// none), its input file rewritten. Throws StudyError when
// DIR2 is DIR, when view.v's input file lies outside DIR, or a file cannot be written.
void writeReorderedDirectory(const std::string& dir, const std::string& dir2,
                             const StudyParameters& parameters,
                             const std::vector<StudyRecord>& records, const StudyOrder& order);

}  // namespace study::order
