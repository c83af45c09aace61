/*
 * Fits the order model to a study's records together, decodes each record into per-organ places,
 * and renders the result as CSV, messages and a model directory. reconstructOrder builds the
 * StudyOrder that the other functions read. The writers pair order.records[i] with records[i], so
 * both must come from the same list in the same order. A record that is too short or not finite
 * keeps its slot and gets the identity order with no states, so the text and directory functions
 * treat it as a record where nothing moved.
 */
#include "study/order/order_reconstruction.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "study/atomic_file.h"
#include "core/constants.h"
#include "study/number_text.h"
#include "study/import/record_import.h"
#include "study/task_pool.h"

namespace fs = std::filesystem;

namespace study::order {

namespace {

// Ten decimals of a degree: far below any measured angle, and enough to give back the
// divergences that were read (141.76 rather than 141.76000000000002) after the
// round trip through the model's radians.
double roundedDegrees(double v) { return std::round(v * 1e10) / 1e10; }

// Two fixed decimals, for messages: 0.996 reads 1.00. The CSV gives the probability through
// numberText instead.
std::string probabilityText(double p) {
  std::ostringstream s;
  s.precision(2);
  s << std::fixed << p;
  return s.str();
}

}  // namespace

bool RecordOrder::changed() const {
  // A coinitiated block keeps its two organs in measured order, so a record whose only special
  // blocks are coinitiated does not count as changed.
  for (const OrganPlace& o : organs)
    if (o.measured != o.reconstructed) return true;
  return false;
}

std::vector<double> azimuthsOf(const StudyRecord& record) {
  std::vector<double> az;
  az.reserve(record.prims.size());
  // The angle is not wrapped into one turn here, so differences between neighbours keep the sign
  // and size they have in the record.
  for (const core::Primordium& p : record.prims) az.push_back(p.angle / core::kHalfTurn * 180.0);
  return az;
}

StudyOrder reconstructOrder(const std::vector<StudyRecord>& records, const FitOptions& options) {
  StudyOrder result;
  std::vector<std::vector<double>> azimuths;
  std::vector<bool> notFinite;
  for (const StudyRecord& r : records) {
    // A short record is given an empty list rather than being skipped, so index i means the same
    // record in azimuths, notFinite, field and the fitted signs. The empty list passes the finite
    // test below, hence tooShort and notFinite are not both set.
    azimuths.push_back(r.prims.size() < kLeastOrgans ? std::vector<double>{} : azimuthsOf(r));
    bool finite = true;
    for (double a : azimuths.back()) finite = finite && std::isfinite(a);
    notFinite.push_back(!finite);
    if (!finite) azimuths.back().clear();  // no part in the estimate
  }
  // The field's terms of every record taking part, computed once: the estimate changes
  // only the blocks' probabilities.
  std::vector<std::unique_ptr<FieldTerms>> field(records.size());
  if (options.field) {
    // Each task writes only field[i] of a vector that was sized beforehand, so no two tasks write
    // the same element. A record left out of the estimate keeps a null pointer.
    runTasks(records.size(), jobCount(options.jobs), [&](std::size_t i, int) {
      if (!azimuths[i].empty()) field[i] = std::make_unique<FieldTerms>(records[i].prims, *options.field);
    });
    // Borrowed pointers, nulls included, so that a position in terms is still a record's index.
    // The field vector keeps ownership and is read again for the decoding below.
    std::vector<const FieldTerms*> terms;
    for (const auto& f : field) terms.push_back(f.get());
    result.fit = fitFieldOrder(terms, options);
  } else {
    result.fit = fitOrder(azimuths, options);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    RecordOrder ro;
    const std::size_t n = records[i].prims.size();
    ro.tooShort = n < kLeastOrgans;
    ro.notFinite = notFinite[i];
    // Read for every record, also those left out of the estimate, so the fit must hold one sign
    // per record.
    ro.sign = result.fit.signs[i];
    // Every organ starts in its measured place. Records that are not decoded below keep exactly
    // this.
    for (std::size_t k = 0; k < n; ++k)
      ro.organs.push_back({static_cast<int>(k), static_cast<int>(k), 0.0, Kind::None});
    if (!ro.tooShort && !ro.notFinite) {
      // field[i] is set only when a noise field was given and the record took part, so it selects
      // the matching pair of functions. The field terms need just the block probabilities, while
      // the azimuths also need the fitted model and the record's sign.
      const OrderPath path = field[i] ? bestOrder(*field[i], result.fit.model.blockProb)
                                      : bestOrder(azimuths[i], result.fit.model, ro.sign);
      const OrderPosterior post = field[i]
                                      ? orderPosterior(*field[i], result.fit.model.blockProb)
                                      : orderPosterior(azimuths[i], result.fit.model, ro.sign);
      ro.states = path.states;
      ro.initiation = path.initiation;
      for (std::size_t k = 0; k < n; ++k) {
        // Inverts the permutation: initiation gives the measured position of the k-th organ
        // initiated, reconstructed gives the rank of a measured organ. Initiation 1 2 0 thus makes
        // the reconstructed positions 2 0 1. The posterior on the next line is indexed by measured
        // position and needs no inversion.
        ro.organs[path.initiation[k]].reconstructed = static_cast<int>(k);
        ro.organs[k].pPermuted = post.pPermuted[k];
      }
      // The states cut the organs in measured order, so a running start finds each block. States 0
      // 1 0 have lengths 1, 2 and 1: organs 1 and 2 become swap2, organs 0 and 3 stay none. The
      // lengths must add up to n, or the index leaves the organs.
      std::size_t start = 0;
      for (int s : path.states) {
        const BlockState& b = blockStates()[s];
        for (int k = 0; k < b.length; ++k) ro.organs[start + k].kind = b.kind;
        start += b.length;
      }
    } else {
      // The identity is written out so that readers of initiation can index it for these records
      // too.
      for (std::size_t k = 0; k < n; ++k) ro.initiation.push_back(static_cast<int>(k));
    }
    result.records.push_back(std::move(ro));
  }
  return result;
}

// One row per organ, records in study order and organs in measured order. Records kept as measured
// are listed too, with equal positions, probability 0 and kind none.
std::string orderCsvText(const std::vector<StudyRecord>& records, const StudyOrder& order) {
  std::string text = "record,plant,measured_position,reconstructed_position,p_permuted,kind\n";
  for (std::size_t i = 0; i < records.size(); ++i)
    for (const OrganPlace& o : order.records[i].organs)
      text += std::to_string(records[i].id) + "," + csvField(records[i].plant) + "," +
              std::to_string(o.measured) + "," + std::to_string(o.reconstructed) + "," +
              numberText(o.pPermuted) + "," + kindName(o.kind) + "\n";
  return text;
}

void writeOrderCsv(const std::string& path, const std::vector<StudyRecord>& records,
                   const StudyOrder& order) {
  writeFileAtomically(fs::path(path).string(), orderCsvText(records, order));
}

std::string recordName(const StudyRecord& record) {
  return "record " + std::to_string(record.id) +
         (record.plant.empty() ? "" : " (" + record.plant + ")");
}

// The two reasons exclude each other in what reconstructOrder returns, so the order of the tests
// does not hide one.
std::string keptAsMeasuredText(const StudyRecord& record, const RecordOrder& order) {
  if (order.tooShort)
    return recordName(record) + ": " + std::to_string(record.prims.size()) +
           " organs, fewer than " + std::to_string(kLeastOrgans) +
           " are too few to reorder; kept as measured";
  if (order.notFinite)
    return recordName(record) +
           ": its divergences add up beyond the range of a double; kept as measured";
  return "";
}

// With a noise field, its parameters come from the options and only the rate can be an estimate.
// Without one, the angle comes from the options, and kappa and the rate are each marked as given
// or estimated. Kappa is printed with the stream's default six significant digits.
std::string fitText(const FitOptions& options, const OrderFit& fit) {
  std::ostringstream line;
  if (options.field) {
    const FieldNoise& f = *options.field;
    line << "noise field: alpha " << numberText(f.parameters.analysis.alpha) << ", beta "
         << numberText(f.parameters.analysis.beta) << ", Distance "
         << numberText(f.parameters.analysis.distance) << ", T " << numberText(f.law.temperature)
         << ", lapse " << numberText(f.law.lapse) << ", rate " << ratePerOrgan(fit.model)
         << " per organ" << (options.rate ? " (given)" : " (estimated)");
    return line.str();
  }
  line << "angle " << numberText(options.angleDeg) << ", kappa " << fit.model.kappa
       << (options.kappa ? " (given)" : " (estimated)") << ", rate " << ratePerOrgan(fit.model)
       << " per organ" << (options.rate ? " (given)" : " (estimated)");
  return line.str();
}

std::string unsettledText(const OrderFit& fit) {
  if (fit.converged) return "";
  return "the estimate did not settle in " + std::to_string(fit.iterations) +
         " iterations; the figures above are its last";
}

// Walks the blocks as reconstructOrder does, with start as the measured position of the block's
// first organ. The probability shown is the greatest posterior among the block's organs.
std::string movedText(const RecordOrder& order) {
  std::string text;
  std::size_t start = 0;
  for (int s : order.states) {
    const BlockState& b = blockStates()[s];
    if (b.kind != Kind::None) {
      double p = 0;
      for (int k = 0; k < b.length; ++k) p = std::max(p, order.organs[start + k].pPermuted);
      if (!text.empty()) text += "; ";
      text += "organs " + std::to_string(start) + "-" + std::to_string(start + b.length - 1) +
              " " + kindName(b.kind);
      // Three different orders share the name swap3, so the order is spelled out. A block starting
      // at organ 5 with trueOrder 2 0 1 reads "organs 5-7 swap3 as 7 5 6".
      if (b.kind == Kind::Swap3) {
        text += " as";
        for (int k = 0; k < b.length; ++k) text += " " + std::to_string(start + b.trueOrder[k]);
      }
      text += " (p " + probabilityText(p) + ")";
    }
    start += b.length;
  }
  return text.empty() ? "nothing moved" : text;
}

std::string reorderedLine(const StudyRecord& record, const RecordOrder& order) {
  if (!order.changed()) return record.text;
  const std::vector<double> az = azimuthsOf(record);
  int negative = 0;
  // Each measured step casts one vote, +1 when it is negative and -1 otherwise. A tie ends at 0
  // and is treated below as the positive turn.
  for (std::size_t k = 1; k < az.size(); ++k) negative += az[k] - az[k - 1] < 0 ? 1 : -1;
  ImportedRecord line;
  line.id = record.id;
  for (const core::Primordium& p : record.prims) line.ages.push_back(p.age);
  for (std::size_t k = 1; k < az.size(); ++k) {
    // The step from one organ to the next in initiation order, brought into one turn. With
    // azimuths 0, 275, 497.5 and initiation 0 2 1, the first step is 497.5, which fmod reduces to
    // 137.5; the second is -222.5, which becomes 137.5 after adding 360. fmod keeps the sign of
    // its first argument, so one correction is enough.
    double d = std::fmod(az[order.initiation[k]] - az[order.initiation[k - 1]], 360.0);
    if (negative > 0 && d > 0) d -= 360.0;
    if (negative <= 0 && d < 0) d += 360.0;
    line.divergences.push_back(roundedDegrees(d));
  }
  std::string text = inputFileText({line});
  text.pop_back();  // its newline
  return text;
}

void writeReorderedDirectory(const std::string& dir, const std::string& dir2,
                             const StudyParameters& parameters,
                             const std::vector<StudyRecord>& records, const StudyOrder& order) {
  // Both refusals, for the same directory and for an input file outside it, come before anything
  // is created or copied.
  std::error_code ec;
  if (fs::exists(dir2) && fs::equivalent(dir, dir2, ec))
    throw StudyError(dir2 + " is the input directory; the reordered records need another one");
  const fs::path inFile(parameters.inFile);
  // Normalising first exposes a path that climbs out later on: "sub/../../in.txt" becomes
  // "../in.txt" and is refused.
  if (inFile.is_absolute() || inFile.lexically_normal().string().rfind("..", 0) == 0)
    throw StudyError("view.v's input file " + parameters.inFile +
                     " is not inside " + dir + "; the reordered directory cannot name its own");
  const fs::path out(dir2);
  // Makes DIR2 and the input file's subdirectory in one call. The error code is not examined; the
  // directory test on the next line decides.
  fs::create_directories(out / inFile.parent_path(), ec);
  if (!fs::is_directory(out)) throw StudyError(dir2 + ": cannot be made a directory");
  for (const char* name : {"view.v", "pal.map", "records.csv"}) {
    const fs::path from = fs::path(dir) / name;
    if (!fs::exists(from)) {
      // An old records.csv would give DIR2's records the names of other ones.
      if (std::string(name) == "records.csv") fs::remove(out / name, ec);
      continue;
    }
    // Overwriting must be asked for, since copy_file otherwise reports an error for a file left by
    // an earlier run. The error code form lets the message name the file.
    fs::copy_file(from, out / name, fs::copy_options::overwrite_existing, ec);
    if (ec) throw StudyError((out / name).string() + ": cannot be written (" + ec.message() + ")");
  }
  // The input file is written last, with one line for every record, unchanged ones included, so
  // the records keep their sequence.
  std::string text;
  for (std::size_t i = 0; i < records.size(); ++i)
    text += reorderedLine(records[i], order.records[i]) + "\n";
  writeFileAtomically((out / inFile).string(), text);
}

}  // namespace study::order
