// qor.Record and the functions that make records: read_records (a model input file or
// directory) and import_table (a long table: a file, JSON measures, or a data frame's
// fields).

#include <pybind11/stl.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "python/bindings.h"
#include "python/conversions.h"
#include "core/analysis.h"
#include "study/import/imported_divergences.h"
#include "study/import/source_import.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_records.h"

namespace fs = std::filesystem;

namespace qorpy {

namespace {

using study::StudyRecord;

// Records with the notes said while making them: (list of Record, list of str).
py::tuple withNotes(std::vector<StudyRecord>&& records, NoteLog& log) {
  py::list list;
  for (StudyRecord& r : records) list.append(py::cast(std::move(r)));
  return py::make_tuple(list, log.take());
}

py::tuple readRecords(const std::string& path) {
  NoteLog log;
  std::vector<StudyRecord> records;
  std::string file = path;  // the file whose absence is a FileNotFoundError
  try {
    py::gil_scoped_release unlocked;
    fs::path dir = fs::path(path).parent_path(), input = fs::path(path).filename();
    if (fs::is_directory(path)) {
      file = (fs::path(path) / "view.v").string();
      dir = path;
      input = study::readStudyParameters(path).inFile;
      file = (input.is_absolute() ? input : dir / input).string();
    }
    // Named from records.csv beside the input file, as qorstudy import leaves them.
    records = study::readDirectoryRecords(dir.empty() ? "." : dir.string(), input.string(),
                                          log.sink());
  } catch (const study::StudyError& e) {
    raiseStudyError(e, file);
  }
  return withNotes(std::move(records), log);
}

study::SourceOptions sourceOptions(const std::string& order, const std::string& units,
                                   const std::string& na, const study::TableColumns& columns) {
  study::SourceOptions o;
  o.columns = columns;
  if (order == "apex-first")
    o.order = study::Order::ApexFirst;
  else if (order != "base-first")
    throw py::value_error("order '" + order + "': base-first or apex-first");
  if (units == "degrees")
    o.units = study::AngleUnits::Degrees;
  else if (units == "radians")
    o.units = study::AngleUnits::Radians;
  else if (!units.empty())
    throw py::value_error("units '" + units + "': degrees or radians");
  if (na == "stop")
    o.missing = study::MissingAngles::Stop;
  else if (na != "split")
    throw py::value_error("na '" + na + "': split or stop");
  return o;
}

// The imported records as the model reads them back from the input file that
// qorstudy import writes: the same text, the same reader, so the same doubles.
std::vector<StudyRecord> asRead(const std::vector<study::ImportedRecord>& imported,
                                const study::Notes& notes) {
  std::istringstream text(study::inputFileText(imported));
  std::vector<StudyRecord> records = study::readStudyRecords(text, "input.txt", notes);
  std::map<int, const study::ImportedRecord*> byId;
  for (const study::ImportedRecord& i : imported) byId[i.id] = &i;
  for (StudyRecord& r : records)
    if (const auto it = byId.find(r.id); it != byId.end()) {
      r.plant = it->second->plant;
      study::takeImported(r, it->second->imported, study::unitsName(it->second->units));
    }
  return records;
}

// sources: paths (one long table, or JSON files and folders) or nothing; table: a
// header and rows of fields, named `name` in the messages.
py::tuple importTable(const std::vector<std::string>& sources,
                      const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows, const std::string& name,
                      const std::string& order, const std::string& units, const std::string& na,
                      const std::string& plant, const std::string& angle, const std::string& age,
                      const std::string& rank) {
  const study::SourceOptions options = sourceOptions(order, units, na, {plant, angle, age, rank, ""});
  NoteLog log;
  std::vector<StudyRecord> records;
  try {
    py::gil_scoped_release unlocked;
    std::vector<study::ImportedRecord> imported;
    if (!sources.empty()) {
      imported = study::importSources(sources, options, log.sink());
    } else {
      // Cells hold one field each, so a comma in one is a decimal comma, as in a
      // ';'-separated export (which is where "165,5" comes from).
      study::DelimitedTable table;
      table.delimiter = ';';
      table.header = header;
      for (std::size_t i = 0; i < rows.size(); ++i)
        table.rows.push_back({static_cast<int>(i) + 2, rows[i]});  // line 1 is the header
      imported = study::importTable(table, name, options, log.sink());
    }
    records = asRead(imported, log.sink());
  } catch (const study::StudyError& e) {
    raiseStudyError(e, sources.size() == 1 ? sources[0] : std::string());
  }
  return withNotes(std::move(records), log);
}

// A read-only NumPy view of one field of every primordium of a record.
auto primordiumField(double core::Primordium::*field) {
  return [field](py::object self) {
    const auto& prims = self.cast<const StudyRecord&>().prims;
    return doubleView(prims.empty() ? nullptr : &(prims[0].*field), prims.size(),
                      sizeof(core::Primordium), self);
  };
}

}  // namespace

void bindRecords(py::module_& m) {
  py::class_<StudyRecord>(m, "Record", R"(One record of a model input file: a plant's organs, youngest first.

ages and angles are read-only NumPy views of the record's primordia (no copy): the
ages in the input's unit and the cumulative angles in radians, as the model reads
them.)")
      .def_readonly("id", &StudyRecord::id, "the record id, as the plug-in takes it")
      .def_property_readonly(
          "plant", [](const StudyRecord& r) { return text(r.plant); },
          "the plant's name; empty when unknown")
      .def_readonly("line", &StudyRecord::line, "line of the input file")
      .def_property_readonly(
          "text", [](const StudyRecord& r) { return text(r.text); }, "the line as read")
      .def_readonly("read_whole", &StudyRecord::readWhole,
                    "False when a token stopped the line (what was before it is kept)")
      .def_property_readonly("ages", primordiumField(&core::Primordium::age))
      .def_property_readonly("angles", primordiumField(&core::Primordium::angle))
      .def_property_readonly(
          "divergence_units", [](const StudyRecord& r) { return text(r.divergenceUnits); },
          "the units of divergences(): \"degrees\" or \"radians\", as imported")
      .def("divergences",
           [](const StudyRecord& r) { return toArray(std::vector<double>(r.divergences)); },
           "the divergences as imported: element p is the one between primordium p and p + 1, "
           "with the sign and in the units of the table imported (the input line's own, "
           "degrees, for a record that was not imported)")
      .def("__len__", [](const StudyRecord& r) { return r.prims.size(); })
      // Pickled whole, the primordia as their bytes, so that a copy or another process
      // has the same doubles.
      .def(py::pickle(
          [](const StudyRecord& r) {
            return py::make_tuple(r.index, r.id, r.line, py::bytes(r.plant), py::bytes(r.text),
                                  r.readWhole,
                                  py::bytes(reinterpret_cast<const char*>(r.prims.data()),
                                            r.prims.size() * sizeof(core::Primordium)),
                                  py::bytes(reinterpret_cast<const char*>(r.divergences.data()),
                                            r.divergences.size() * sizeof(double)),
                                  py::bytes(r.divergenceUnits));
          },
          [](const py::tuple& t) {
            if (t.size() != 9) throw py::value_error("not a pickled qor.Record");
            StudyRecord r;
            r.index = t[0].cast<std::size_t>();
            r.id = t[1].cast<int>();
            r.line = t[2].cast<long long>();
            r.plant = t[3].cast<std::string>();
            r.text = t[4].cast<std::string>();
            r.readWhole = t[5].cast<bool>();
            const std::string prims = t[6].cast<std::string>();
            if (prims.size() % sizeof(core::Primordium) != 0)
              throw py::value_error("not a pickled qor.Record");
            r.prims.resize(prims.size() / sizeof(core::Primordium));
            std::memcpy(r.prims.data(), prims.data(), prims.size());
            const std::string divergences = t[7].cast<std::string>();
            if (divergences.size() % sizeof(double) != 0)
              throw py::value_error("not a pickled qor.Record");
            r.divergences.resize(divergences.size() / sizeof(double));
            std::memcpy(r.divergences.data(), divergences.data(), divergences.size());
            r.divergenceUnits = t[8].cast<std::string>();
            return r;
          }))
      .def("__repr__", [](const StudyRecord& r) {
        return text("<qor.Record " + std::to_string(r.id) +
                    (r.plant.empty() ? std::string() : " (" + r.plant + ")") + ": " +
                    std::to_string(r.prims.size()) + " primordia>");
      });

  m.def("read_records", &readRecords, py::arg("path"));
  m.def("import_table", &importTable, py::arg("sources"), py::arg("header"), py::arg("rows"),
        py::arg("name"), py::arg("order"), py::arg("units"), py::arg("na"), py::arg("plant"),
        py::arg("angle"), py::arg("age"), py::arg("rank"));
}

}  // namespace qorpy
