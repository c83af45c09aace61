#pragma once
// The distribution figure: the divergence angles of a study's records against those of
// other stems (simulated ones, or another study), as two histograms on one axis with the
// 137.5 degree mark.

#include <QRectF>
#include <QString>
#include <vector>

#include "study/messages.h"
#include "study/plot/plot_file.h"
#include "study/measure/study_records.h"

namespace study {

inline const QSizeF kDistributionFigure{504, 324};  // 7 x 4.5 inches
constexpr double kDistributionBinDeg = 10;          // bins [0, 10), [10, 20), ... [350, 360)

// Every divergence of the records, degrees in [0, 360): from each organ to the next
// younger one, as the record figure draws them, in the units they were imported in
// (the model's turn of 2 * 3.1415 radians taken back to 360 degrees).
std::vector<double> divergencesDeg(const std::vector<StudyRecord>& records);

// The stems at `path`: a model directory's records (as `qorstudy import` made it), or
// a long table that `qorstudy import` reads (as `qorstudy simulate` writes it), read as
// the import and the model would read it. Throws StudyError.
std::vector<StudyRecord> readStems(const std::string& path, const Notes& notes);

// The share of `values` (degrees in [0, 360)) in each bin of kDistributionBinDeg.
std::vector<double> binShares(const std::vector<double>& values);

// The name the figure and its caption give a set of stems: "WHAT: N records, M
// divergences".
std::string stemsName(const std::string& what, std::size_t records, std::size_t divergences);

// What the caption says of the figure beside the stems' names.
inline constexpr const char* kDistributionNote =
    "divergences as imported; no model parameter enters this figure";

struct DistributionFigure {
  QRectF plot;
  std::vector<QRectF> measuredBars;   // per bin, the measured share's bar
  std::vector<QPointF> againstTops;   // per bin, the middle of the other histogram's step
  double golden = 0;                  // x of the 137.5 degree mark, points
  QRectF legend;
};

// `measured` as filled bars, `against` as a stepped outline over them; both as shares of
// their own counts, so that sets of different sizes compare. The names say what each is
// ("measured: 12 records, 348 divergences"), the part before the colon in the title.
// An empty `againstName`: the measured histogram alone.
DistributionFigure drawDistributionFigure(PlotFile& file, const std::vector<double>& measured,
                                          const QString& measuredName,
                                          const std::vector<double>& against,
                                          const QString& againstName);

}  // namespace study
