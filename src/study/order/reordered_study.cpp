#include "study/order/reordered_study.h"

#include <sstream>

namespace study::order {

ReorderedStudy reorderStudy(const StudyData& measured, const FitOptions& options) {
  ReorderedStudy out;
  out.order = reconstructOrder(measured.records, options);
  out.data.dir = measured.dir;
  out.data.parameters = measured.parameters;
  out.data.records.reserve(measured.records.size());
  for (std::size_t i = 0; i < measured.records.size(); ++i) {
    const StudyRecord& from = measured.records[i];
    std::istringstream line(reorderedLine(from, out.order.records[i]) + "\n");
    // The reader's notes were said when the measured record was read.
    std::vector<StudyRecord> read = readStudyRecords(line, measured.parameters.inFile, {});
    StudyRecord r = from;
    // A record that a token stopped keeps its own line, which reads as it did. The
    // divergences as imported are the measured order's: a record whose organs moved
    // gives those of its new line, as a directory of the reordered records would.
    if (read.size() == 1) {
      r.prims = std::move(read[0].prims);
      const std::vector<int>& initiation = out.order.records[i].initiation;
      bool moved = false;
      for (std::size_t k = 0; k < initiation.size(); ++k) moved = moved || initiation[k] != static_cast<int>(k);
      if (moved) {
        r.divergences = std::move(read[0].divergences);
        r.divergenceUnits = read[0].divergenceUnits;
      }
    }
    out.data.records.push_back(std::move(r));
  }
  return out;
}

bool windowChanged(const RecordOrder& order, int prim, int last) {
  for (int k = prim; k <= last && k < static_cast<int>(order.initiation.size()); ++k)
    if (order.initiation[k] != k) return true;
  return false;
}

}  // namespace study::order
