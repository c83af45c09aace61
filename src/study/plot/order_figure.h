#pragma once
// A record's divergences in measured and in reconstructed order, one panel above the
// other, with the organs that the reconstruction moved marked in both.

#include <QRectF>
#include <QString>
#include <vector>

#include "study/plot/plot_file.h"
#include "study/measure/study_records.h"

namespace study {

inline const QSizeF kOrderFigure{504, 396};  // 7 x 5.5 inches

struct OrderFigure {
  QRectF measured, reconstructed;  // the two panels' plot areas
  // The marked organs' bands, in points: in the measured panel by measured position, in
  // the reconstructed panel by reconstructed position, youngest first.
  std::vector<QRectF> movedMeasured, movedReconstructed;
  QRectF measuredLegend, reconstructedLegend;
};

// `measured` and `reconstructed`: the record in both orders (the same organs);
// `initiation[k]`: the measured position of the organ at reconstructed position k;
// `moved[i]`: whether the organ at measured position i lies in a block the
// reconstruction reordered or found co-initiated. `name` heads the titles.
OrderFigure drawOrderFigure(PlotFile& file, const QString& name, const StudyRecord& measured,
                            const StudyRecord& reconstructed, const std::vector<int>& initiation,
                            const std::vector<bool>& moved);

}  // namespace study
