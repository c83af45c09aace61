#pragma once
// A study measured in reconstructed order: its records as the reordered model
// directory (order_reconstruction.h) would hold them, read back by the plug-in's own
// reader, and which analyses' windows the reordering touched.

#include <vector>

#include "study/order/order_reconstruction.h"
#include "study/measure/study_run.h"

namespace study::order {

// The measures' column, after the others, that windowChanged fills (1 or 0).
constexpr const char* kOrderChangedColumn = "order_changed";

struct ReorderedStudy {
  StudyOrder order;
  StudyData data;  // the records in reconstructed order; ids, names and lines kept
};

// The order of `measured`'s records (reconstructOrder) and the records in that order.
// The records are those that `qorstudy order -o DIR2` writes to DIR2's input file, read
// back as `measure DIR2` reads them, so that their measures are the same doubles.
ReorderedStudy reorderStudy(const StudyData& measured, const FitOptions& options);

// Whether the analysis of the organ at position `prim` of the reconstructed record,
// whose window ends at position `last`, has another window than the analysis at the
// same position in measured order: some position from `prim` to `last` (the analysed
// organ and every acting one) holds another organ than it does as measured.
bool windowChanged(const RecordOrder& order, int prim, int last);

}  // namespace study::order
