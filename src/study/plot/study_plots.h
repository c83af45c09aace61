#pragma once
// The study's figures, drawn into a PlotFile (PNG or PDF). Each returns where it put
// what it marks, in points on the page, so that a reader (a test) can find them.

#include <QPointF>
#include <QRectF>
#include <vector>

#include "study/measure/organ_measures.h"
#include "study/plot/plot_file.h"
#include "study/measure/record_measures.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_records.h"

namespace study {

// Page sizes, points.
inline const QSizeF kRecordFigure{504, 468};  // 7 x 6.5 inches
inline const QSizeF kRingFigure{432, 270};    // 6 x 3.75 inches
inline const QSizeF kSummaryFigure{504, 324};  // 7 x 4.5 inches

struct RecordFigure {
  QRectF divergences, deviations, shares;  // the three panels' plot areas
};

// A record: its divergence angles (from each organ to the next younger one, degrees in
// [0, 360), with the 137.5 degree line), above each analysed organ's deviation_deg
// and share_below.
RecordFigure drawRecordFigure(PlotFile& file, const StudyRecord& record,
                              const std::vector<OrganMeasures>& measures);

struct RingFigure {
  QRectF plot;
  QPointF least;   // the least inhibition, at the best angle
  QPointF actual;  // the organ's inhibition, at its angle
  std::vector<QPointF> minima;  // each local minimum's triangle, just below the curve
  std::vector<QPointF> acting;  // each acting primordium's direction, its mark at the top
};

// The most ring points a ring figure draws: a page of 6 inches shows far fewer, and a
// ring of millions would hold gigabytes in its path.
constexpr int kMostRingFigurePoints = 100000;

// One analysis: inhibition against ring angle, with the least, the organ's actual
// position, the local minima (a triangle under each, so that none hides under the
// least's mark) and the directions of the acting primordia marked.
RingFigure drawRingFigure(PlotFile& file, const StudyRecord& record, const RingProfile& ring);

struct SummaryFigure {
  QRectF plot;
  std::vector<QPointF> medians;  // per summary row, the pooled one last
  std::vector<QRectF> nullRanges;  // with a null model: its 2.5 to 97.5 % range per row
};

// Per record (and pooled) median share_below, with the null model's range when the
// summaries carry one.
SummaryFigure drawSummaryFigure(PlotFile& file, const std::vector<RecordSummary>& summaries,
                                int shuffles);

}  // namespace study
