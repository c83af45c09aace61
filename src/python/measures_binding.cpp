// The measures of every analysis (qorstudy measure's columns), their per-record summary
// with the nulls, the ring profile of one analysis, and the default parameters.

#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <sstream>

#include "python/bindings.h"
#include "study/import/bundled_example.h"
#include "study/import/imported_divergences.h"
#include "python/conversions.h"
#include "study/nulls/null_model.h"
#include "study/order/reordered_study.h"
#include "study/measure/organ_measures.h"
#include "study/measure/record_measures.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_run.h"
#include "study/measure/study_verdict.h"

namespace qorpy {

namespace {

using study::OrganMeasures;

// Cuts at each comma without trimming or unquoting: "a,b,c" gives three names, and an empty header
// gives none.
std::vector<std::string> splitHeader(const std::string& header) {
  std::vector<std::string> names;
  std::istringstream in(header);
  for (std::string name; std::getline(in, name, ',');) names.push_back(name);
  return names;
}

// The measures' columns, in qorstudy measure's order; the module refuses to load if
// that order is not this one (see checkMeasureColumns).
struct IntColumn {
  const char* name;
  // A pointer to member lets one loop serve all the integer measures: measureColumns and
  // measureRow read through it, and summary() writes through it.
  int OrganMeasures::*field;
};
struct DoubleColumn {
  const char* name;
  double OrganMeasures::*field;
};
// A new integer measure needs an entry here as well as in kMeasuresHeader, or checkMeasureColumns
// throws when the module is set up.
const IntColumn kIntColumns[] = {{"record", &OrganMeasures::record},
                                 {"prim", &OrganMeasures::prim},
                                 {"acting", &OrganMeasures::acting},
                                 {"local_minima", &OrganMeasures::localMinima},
                                 {"informative", &OrganMeasures::informative}};
// These stay apart from the integer columns because a pointer to member has one fixed field type.
// The two tables together decide which fields survive the round trip from measure() to summary().
const DoubleColumn kDoubleColumns[] = {{"age", &OrganMeasures::age},
                                       {"min_inhib", &OrganMeasures::minInhib},
                                       {"max_inhib", &OrganMeasures::maxInhib},
                                       {"actual_inhib", &OrganMeasures::actualInhib},
                                       {"ratio", &OrganMeasures::ratio},
                                       {"best_angle_deg", &OrganMeasures::bestAngleDeg},
                                       {"organ_angle_deg", &OrganMeasures::organAngleDeg},
                                       {"deviation_deg", &OrganMeasures::deviationDeg},
                                       {"share_below", &OrganMeasures::shareBelow},
                                       {"normalized", &OrganMeasures::normalized},
                                       {"minimum_rank", &OrganMeasures::minimumRank}};

// qorstudy measure's columns: the measures' own, then the divergences as imported.
std::vector<std::string> measureNames() {
  // The comma joins the two headers into one, so the divergence names follow the last measure as
  // separate entries.
  return splitHeader(std::string(study::kMeasuresHeader) + "," + study::kDivergenceColumns);
}

// Compares the header with the two tables by name and by count. With 5 integer and 11 double
// columns, plus plant, both the matches and the header's length must come to 17: a renamed column
// leaves 16 matches, and an added one makes the header 18 long.
void checkMeasureColumns() {
  std::size_t known = 1;  // plant
  for (const std::string& name : splitHeader(study::kMeasuresHeader)) {
    // Each comparison adds 1 when the names are equal and 0 otherwise.
    for (const IntColumn& c : kIntColumns) known += name == c.name;
    for (const DoubleColumn& c : kDoubleColumns) known += name == c.name;
  }
  if (known != std::size(kIntColumns) + std::size(kDoubleColumns) + 1 ||
      splitHeader(study::kMeasuresHeader).size() != known)
    throw std::logic_error("qor: the measures' columns are not those of qorstudy measure");
}

// Every measure as a column: {name: array}, plant a list of str.
py::dict measureColumns(std::vector<std::vector<OrganMeasures>>&& measures,
                        const study::StudyData& data) {
  // The row count over all records: records with 3 and 2 analyses give 5 rows. Every column below
  // is filled in the same order, record by record, so that row k means the same analysis in each
  // of them.
  std::size_t rows = 0;
  for (const auto& r : measures) rows += r.size();
  py::dict columns;
  for (const IntColumn& c : kIntColumns) {
    // The int fields are widened to 64 bits, the element type that summary() asks for when the
    // columns come back.
    std::vector<std::int64_t> v;
    v.reserve(rows);
    for (const auto& r : measures)
      for (const OrganMeasures& m : r) v.push_back(m.*c.field);
    // toArray moves the vector to the heap and lets the array own it, so the values are not copied
    // again.
    columns[c.name] = toArray(std::move(v));
  }
  for (const DoubleColumn& c : kDoubleColumns) {
    std::vector<double> v;
    v.reserve(rows);
    for (const auto& r : measures)
      for (const OrganMeasures& m : r) v.push_back(m.*c.field);
    columns[c.name] = toArray(std::move(v));
  }
  py::list plants;
  // measures and data.records are parallel: entry i of both must be the same record, in the same
  // order.
  for (std::size_t i = 0; i < measures.size(); ++i) {
    // One str is made per record and shared by all its rows, instead of decoding the name again
    // for each analysis.
    const py::str plant = text(data.records[i].plant);
    for (std::size_t k = 0; k < measures[i].size(); ++k) plants.append(plant);
  }
  columns["plant"] = plants;
  std::vector<double> divergence;
  divergence.reserve(rows);
  py::list units;
  for (std::size_t i = 0; i < measures.size(); ++i) {
    const py::str u = text(data.records[i].divergenceUnits);
    for (const OrganMeasures& m : measures[i]) {
      // Looked up by the analysis's own primordium number, not by its position among the rows,
      // since a record need not have an analysis for each primordium.
      divergence.push_back(study::importedDivergence(data.records[i], m.prim));
      units.append(u);
    }
  }
  columns["divergence"] = toArray(std::move(divergence));
  columns["divergence_units"] = units;
  return columns;
}

// The summary rows as {"names": [...], "rows": [[record, plant, numbers...], ...]}.
py::dict summaryDict(const std::vector<study::RecordSummary>& rows,
                      const study::SummaryColumns& columns) {
  py::list table;
  for (const study::RecordSummary& s : rows) {
    py::list row;
    row.append(text(s.record));
    row.append(text(s.plant));
    // The numbers follow the two text cells in the order of `columns`; the header below is made
    // from the same `columns`, which keeps names and cells aligned.
    for (const double v : study::summaryNumbers(s, columns)) row.append(v);
    table.append(row);
  }
  py::dict out;
  out["names"] = splitHeader(study::summaryCsvHeader(columns));
  out["rows"] = table;
  return out;
}

// Flattens the table of medians, one row per record and shuffle: 2 records with 3 shuffles each
// give 6 rows. The pooled medians are a separate array with its own length, so they cannot be a
// column beside the other three.
py::dict nullColumns(const study::NullModel& null, const study::StudyData& data) {
  std::vector<std::int64_t> record, shuffle;
  std::vector<double> median;
  for (std::size_t i = 0; i < null.recordMedians.size(); ++i)
    for (std::size_t s = 0; s < null.recordMedians[i].size(); ++s) {
      record.push_back(data.records[i].id);
      // Shuffles are numbered from 1 for Python, so index 0 becomes 1.
      shuffle.push_back(static_cast<std::int64_t>(s) + 1);
      median.push_back(null.recordMedians[i][s]);
    }
  py::dict out;
  out["record"] = toArray(std::move(record));
  out["shuffle"] = toArray(std::move(shuffle));
  out["median"] = toArray(std::move(median));
  // The model is const and toArray takes over a vector, so it is given a copy.
  out["pooled"] = toArray(std::vector<double>(null.pooledMedians));
  return out;
}

// measure(records, params, nulls, shuffles, seed, jobs, progress, order) -> {"columns": {...},
// "names": [...], "records": [[id, plant, analyses], ...], "summary": None or the
// summary with the nulls (as summaryDict gives it), "null": None or the shuffle null's
// statistics as long columns {"record", "shuffle", "median", "pooled"} (every record's
// statistic in each shuffle, record by record, and the pooled one per shuffle),
// "notes": [...]}. nulls: the kinds ("position", "shuffle", "golden"); shuffles: the
// shuffle null's permutations; order: "measured", or "reconstructed" (the records in
// the order qorstudy order finds, with the column order_changed last).
py::dict measure(const py::list& records, const py::object& params,
                 const std::vector<std::string>& nullKinds, int shuffles, std::uint64_t seed,
                 int jobs, const py::object& progress, const std::string& order) {
  if (order != "measured" && order != "reconstructed")
    throw py::value_error("order: " + order + " is not an order; the orders are measured and "
                          "reconstructed");
  // Unknown kinds are refused here, before any record is converted or measured.
  study::NullOptions nulls;
  for (const std::string& kind : nullKinds)
    if (!nulls.add(kind))
      throw py::value_error("nulls: " + kind + " is not a null; the nulls are position, shuffle "
                            "and golden");
  nulls.shuffles = shuffles;
  nulls.seed = seed;
  // Not const, because a reconstructed order replaces the whole study below.
  study::StudyData data = studyData(records, params);
  // Declared before `notes`, which points into it; the lines are collected by take() once all the
  // work is done.
  NoteLog log;
  const study::Notes notes = log.sink();
  for (const std::string& w : study::parameterWarnings(data.parameters)) notes(w);
  std::vector<std::vector<OrganMeasures>> measures;
  std::vector<study::RecordSummary> rows;
  study::order::StudyOrder reordered;
  study::NullModel shuffled;
  {
    // From here to the end of the block no Python object may be touched directly. The progress
    // reports take the GIL themselves, and notes are stored as C++ strings until take().
    py::gil_scoped_release unlocked;
    if (order == "reconstructed") {
      // The notes on records kept as measured pair data.records[i] with r.order.records[i], so
      // they are written before `data` is replaced.
      study::order::ReorderedStudy r = study::order::reorderStudy(data, {});
      for (std::size_t i = 0; i < data.records.size(); ++i)
        if (const std::string why = study::order::keptAsMeasuredText(data.records[i],
                                                                      r.order.records[i]);
            !why.empty())
          notes(why);
      if (const std::string why = study::order::unsettledText(r.order.fit); !why.empty())
        notes(why);
      // Everything after this, the measures, nulls, record list and divergences, sees the
      // reordered records. `reordered` is kept for the order_changed column.
      data = std::move(r.data);
      reordered = std::move(r.order);
    }
    // `progress` is only borrowed by the report; this function's argument keeps it alive until the
    // workers are done.
    measures = study::measureStudy(data, jobs,
                                   pythonProgress(progress, data.records.size(), "records"));
    rows = study::summarizeStudy(data, measures);
    if (const std::string note = study::uninformativeNote(rows.back()); !note.empty())
      notes(note);
    if (nulls.any()) {
      // Comes after summarizeStudy because it is handed the finished rows. `shuffled` is passed
      // along to receive the shuffle null's medians for the "null" entry.
      study::applyNulls(data, measures, nulls, jobs, notes, rows,
                        pythonProgress(progress, shuffles, "shuffles"), &shuffled);
    }
  }
  // The GIL is held again from here on, as building Python objects requires.
  py::dict out;
  py::list recordList;
  for (std::size_t i = 0; i < data.records.size(); ++i)
    recordList.append(py::make_tuple(data.records[i].id, text(data.records[i].plant),
                                     measures[i].size()));
  // The analysis counts let summary() cut the flat columns back into records.
  out["records"] = recordList;
  std::vector<std::string> names = measureNames();
  // Filled while `measures` is still this function's own, since measureColumns is then handed it
  // as an rvalue. The loops run in the same record and analysis order as the columns, so the flags
  // line up with the rows.
  std::vector<std::int64_t> changed;
  if (order == "reconstructed")
    for (std::size_t i = 0; i < measures.size(); ++i)
      for (const OrganMeasures& m : measures[i])
        changed.push_back(study::order::windowChanged(reordered.records[i], m.prim,
                                                      m.prim + m.acting));
  out["columns"] = measureColumns(std::move(measures), data);
  if (order == "reconstructed") {
    names.push_back(study::order::kOrderChangedColumn);
    out["columns"][study::order::kOrderChangedColumn] = toArray(std::move(changed));
  }
  // The names carry the column order of qorstudy measure; the dict itself is filled by type,
  // integers first.
  out["names"] = names;
  out["summary"] = nulls.any() ? py::object(summaryDict(rows, nulls.columns())) : py::none();
  if (nulls.any())
    out["verdict"] = text(study::verdictLine(rows, nulls, data));
  // Without the shuffle kind the result is None, even when another null was asked for.
  out["null"] = nulls.shuffle ? py::object(nullColumns(shuffled, data)) : py::none();
  out["notes"] = log.take();
  return out;
}

// summary(columns, records) -> {"names": [...], "rows": [[...], ...]}: the measures of
// `columns` (arrays by name, one row per analysis) cut into the records of `records`
// ([id, plant, analyses] in row order), summarized without nulls.
py::dict summary(const py::dict& columns, const py::list& records) {
  // Rebuilds just enough of a study for summarizeStudy: ids, plants and the measures. The records'
  // primordia and the parameters stay at their defaults.
  std::vector<std::vector<OrganMeasures>> measures;
  study::StudyData data;
  for (const py::handle r : records) {
    const auto t = r.cast<py::tuple>();
    study::StudyRecord rec;
    rec.id = t[0].cast<int>();
    rec.plant = t[1].cast<std::string>();
    data.records.push_back(rec);
    // Makes as many zeroed rows as the record has analyses; the column loops below fill them in
    // place.
    measures.emplace_back(t[2].cast<std::size_t>());
  }
  for (const IntColumn& c : kIntColumns) {
    // forcecast accepts other number types and converts them, such as a column that pandas has
    // turned into doubles.
    const auto v = columns[c.name].cast<py::array_t<std::int64_t, py::array::forcecast>>();
    auto get = v.unchecked<1>();
    // One row counter runs on across the records: with counts 3 and 2, rows 0 to 2 go to the first
    // and 3 to 4 to the second. Each column must therefore hold at least as many rows as the
    // counts add up to.
    py::ssize_t row = 0;
    for (auto& rec : measures)
      for (OrganMeasures& m : rec) m.*c.field = static_cast<int>(get(row++));
  }
  for (const DoubleColumn& c : kDoubleColumns) {
    const auto v = columns[c.name].cast<py::array_t<double, py::array::forcecast>>();
    auto get = v.unchecked<1>();
    // Restarts at 0 for each column, since every column covers the same analyses from the first
    // row.
    py::ssize_t row = 0;
    for (auto& rec : measures)
      for (OrganMeasures& m : rec) m.*c.field = get(row++);
  }
  return summaryDict(study::summarizeStudy(data, measures), study::SummaryColumns());
}

// The ring of one analysis, its sums and angles as NumPy views of this object's own
// vectors.
struct Profile {
  // The NumPy views point into these vectors, so they must not be resized or replaced once a view
  // has been handed out.
  study::RingProfile ring;
};

// Runs one analysis on a separate thread, so that Ctrl+C can end the call during a large ring. The
// parameters are read first, on the calling thread, because that needs the GIL.
Profile ringProfile(const study::StudyRecord& record, int prim, const py::object& params) {
  const study::StudyParameters p = parametersFrom(params);
  // The work owns its copy of the record: on Ctrl+C it is left to finish alone.
  struct Work {
    std::vector<core::Primordium> prims;
    study::RingProfile ring;
    bool analysed = false;
  };
  // Held by this function and by the lambda: whichever lets go last frees it, so an interrupted
  // call leaves the running work with valid memory.
  const auto work = std::make_shared<Work>();
  work->prims = record.prims;
  // All captures are by value, including the parameters. A reference to `record` or `p` would
  // dangle after an interrupt.
  runInterruptibly([work, id = record.id, prim, p] {
    study::RecordMeasurer measurer;
    work->analysed = measurer.profile(work->prims, id, prim, p, work->ring);
  });
  Profile out;
  // Read without a lock, because runInterruptibly returns normally only after joining the thread.
  // The vectors are moved, so a large ring is not copied.
  out.ring = std::move(work->ring);
  const bool analysed = work->analysed;
  // The message gives the valid range: 20 primordia read "0 to 19". The size is made signed before
  // 1 is subtracted, so an empty record reads "0 to -1" and not a huge number.
  if (!analysed)
    throw py::value_error("record " + std::to_string(record.id) + " has no analysis of primordium " +
                          std::to_string(prim) + ": its primordia are 0 to " +
                          std::to_string(static_cast<long long>(record.prims.size()) - 1) +
                          ", and one is analysed when at least MinPrims (" +
                          std::to_string(p.minPrims) + ") follow it");
  return out;
}

// Uses the same two tables as the columns of measure(), so a measure added there appears here too.
// The divergence columns are absent because they come from the record, not from OrganMeasures.
py::dict measureRow(const OrganMeasures& m) {
  py::dict row;
  for (const IntColumn& c : kIntColumns) row[c.name] = m.*c.field;
  for (const DoubleColumn& c : kDoubleColumns) row[c.name] = m.*c.field;
  return row;
}

// The keys are spelled as in view.v, so they can be used in a dict for parametersFrom; the values
// must be turned into text first, as that function reads strings.
py::dict parameterDict(const study::StudyParameters& p) {
  py::dict d;
  d["MinPrims"] = p.minPrims;
  d["MaxPrims"] = p.maxPrims;
  d["Distance"] = p.analysis.distance;
  d["RingPoints"] = p.analysis.ringPoints;
  d["alpha"] = p.analysis.alpha;
  d["beta"] = p.analysis.beta;
  return d;
}

}  // namespace

void bindMeasures(py::module_& m) {
  // Runs before anything is registered, so a mismatch stops the binding at once and not at the
  // first call.
  checkMeasureColumns();
  m.attr("measure_columns") = measureNames();
  // These are the measures without the divergence columns; summary() reads all of them except
  // plant.
  m.attr("summary_columns") = splitHeader(study::kMeasuresHeader);
  m.def("measure", &measure, py::arg("records"), py::arg("params"), py::arg("nulls"),
        py::arg("shuffles"), py::arg("seed"), py::arg("jobs"), py::arg("progress"),
        py::arg("order"));
  m.def("summary", &summary, py::arg("columns"), py::arg("records"));
  // The bundled text is parsed at each call, so the caller gets a new dict and may change it
  // freely.
  m.def("default_params", [] {
    return parameterDict(
        study::parseStudyParameters(study::bundledParameters(), "the bundled view.v"));
  });
  // Accepts whatever parametersFrom does: a file, a model directory or a dict of overrides.
  m.def("read_params", [](const py::object& path) { return parameterDict(parametersFrom(path)); },
        py::arg("path"));

  py::class_<Profile>(m, "RingProfile", R"(The ring of one analysis.

angles: the ring points' angles, radians (6.283 * k / RingPoints); sums: the
inhibition at each, S(k); both read-only NumPy arrays over the profile's own data.)")
      .def_property_readonly("angles",
                             [](py::object self) {
                               // The getter takes the Python object, not a Profile, because the
                               // view needs it as owner: an array kept after the profile's name is
                               // gone still holds the data alive. The cast gives a reference to
                               // the stored Profile, so the pointer is to its own vector and not
                               // to a temporary copy.
                               const auto& v = self.cast<const Profile&>().ring.angles;
                               return doubleView(v.data(), v.size(), sizeof(double), self);
                             })
      .def_property_readonly("sums",
                             [](py::object self) {
                               const auto& v = self.cast<const Profile&>().ring.sums;
                               return doubleView(v.data(), v.size(), sizeof(double), self);
                             })
      .def_property_readonly("least", [](const Profile& p) { return p.ring.result.least; })
      .def_property_readonly("greatest", [](const Profile& p) { return p.ring.result.greatest; })
      .def_property_readonly("actual", [](const Profile& p) { return p.ring.result.actual; })
      .def_property_readonly("best_point", [](const Profile& p) { return p.ring.result.bestPoint; },
                             "ring point of the least; -1 when none")
      .def_property_readonly("best_angle", [](const Profile& p) { return p.ring.result.bestAngle; },
                             "ring angle of the least, radians")
      .def_property_readonly("organ_angle", [](const Profile& p) { return p.ring.organAngle; },
                             "the analysed primordium's cumulative angle, radians")
      .def_property_readonly("measures", [](const Profile& p) { return measureRow(p.ring.measures); },
                             "the analysis's row of measure() (without plant), as a dict")
      .def("__repr__", [](const Profile& p) {
        // Record and primordium come from the measures row, and the point count from the sums, as
        // in "<qor.RingProfile record 3 prim 7: 360 ring points>".
        return "<qor.RingProfile record " + std::to_string(p.ring.measures.record) + " prim " +
               std::to_string(p.ring.measures.prim) + ": " + std::to_string(p.ring.sums.size()) +
               " ring points>";
      });
  m.def("ring_profile", &ringProfile, py::arg("record"), py::arg("prim"), py::arg("params"));
}

}  // namespace qorpy
