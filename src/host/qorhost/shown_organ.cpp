/*
 * Finds, for an analysis line the model printed, the same analysis in the study's data, and
 * recomputes it to place its organs. The constructor reads the records once and keeps running
 * totals of the analyses before each record; a lookup turns the line's ordinal into a record and
 * primordium through those totals. Nothing is placed unless the recomputed values print exactly as
 * the line's first six fields.
 */
#include "host/qorhost/shown_organ.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/window.h"
#include "host/parms.h"
#include "study/file_reading.h"
#include "study/messages.h"

namespace fs = std::filesystem;

namespace {

// An empty line gives no fields, and a trailing comma adds none: "1,2," gives two.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

// A number as the model prints it on standard output (the stream's default form).
template <typename T>
std::string printed(T value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

ModelRecords::ModelRecords(const std::string& modelDir, const std::string& viewFile) {
  const fs::path names = fs::path(modelDir) / "records.csv";
  std::error_code ec;
  // symlink_status does not follow links, so a dangling records.csv link still counts as imported.
  imported_ = fs::exists(fs::symlink_status(names, ec));
  try {
    plants_ = study::readRecordNames(names.string());
    parameters_ = study::parseStudyParameters(
        study::readFileText(viewFile, study::kParameterFileLimit), viewFile);
    const fs::path input = fs::path(parameters_.inFile).is_absolute()
                               ? fs::path(parameters_.inFile)
                               : fs::path(modelDir) / parameters_.inFile;
    // What the study would say of the input the model says itself, on standard error.
    records_ = study::readStudyRecords(input.string(), nullptr);
  } catch (const study::StudyError& e) {
    problem_ = e.what();
    records_.clear();
  }
  util::Parms parms(QString::fromStdString(viewFile), 0);
  parms("Main", "PrimSize", organRadius_);
  long long before = 0;
  for (const study::StudyRecord& r : records_) {
    analysesBefore_.push_back(before);
    int last = 0;
    const long long count = static_cast<long long>(r.prims.size());
    for (int c = 0; core::analysisWindow(c, count, parameters_.minPrims, parameters_.maxPrims, last);
         ++c)
      ++before;
  }
  // The closing total makes one entry more than there are records: records of 3 and 2 analyses
  // give {0, 3, 5}. With no records it is {0}, so back() is valid and organ() places nothing.
  analysesBefore_.push_back(before);
}

ShownOrgan ModelRecords::organ(long long ordinal, const std::string& line) const {
  ShownOrgan shown;
  const std::vector<std::string> fields = fieldsOf(line);
  // The comparison below reads six fields.
  if (fields.size() < 6) return shown;
  try {
    const auto plant = plants_.find(std::stoi(fields[0]));
    if (plant != plants_.end()) shown.plant = plant->second;
  } catch (const std::exception&) {
  }
  if (!problem_.empty() || ordinal < 0 || ordinal >= analysesBefore_.back()) return shown;
  // The record holding the analysis, and its primordium.
  const auto after = std::upper_bound(analysesBefore_.begin(), analysesBefore_.end(), ordinal);
  const std::size_t index = static_cast<std::size_t>(after - analysesBefore_.begin()) - 1;
  const study::StudyRecord& record = records_[index];
  const int prim = static_cast<int>(ordinal - analysesBefore_[index]);
  int last = 0;
  core::analysisWindow(prim, static_cast<long long>(record.prims.size()), parameters_.minPrims,
                       parameters_.maxPrims, last);
  // The window includes last: primordium 2 with last 6 spans 5 organs, 4 of them besides the
  // analysed one.
  const int size = last >= prim ? last - prim + 1 : 0;
  std::vector<core::Point> placed(size);
  core::Analyser analyser;
  const core::AnalysisResult r =
      analyser.analyse(record.prims.data() + prim, size, parameters_.analysis, placed.data());
  // Compared as text, since the line holds only the digits the stream printed.
  const std::string expected[] = {printed(record.id),   printed(prim),      printed(last - prim),
                                  printed(r.least),     printed(r.greatest), printed(r.actual)};
  if (!std::equal(std::begin(expected), std::end(expected), fields.begin())) {
    shown.problem = "the study's analysis " + std::to_string(ordinal + 1) +
                    " is not the model's (the input or view.v changed?)";
    return shown;
  }
  shown.placed = true;
  shown.organs = std::move(placed);
  shown.hasBest = r.bestPoint >= 0;
  shown.best = {std::cos(r.bestAngle), std::sin(r.bestAngle)};
  if (imported_) {
    study::RingProfile profile;
    shown.measured = measurer_.profile(record.prims, record.id, prim, parameters_, profile);
    shown.measures = profile.measures;
  }
  return shown;
}
