#include "host/qorhost/overlay.h"

#include <cmath>

#include "host/qorhost/messages.h"

namespace {

// The results file's column names, and a name for the seventh value that only the
// lines on standard output carry.
const char* const kNames[] = {"Id",       "Prim",        "Prims",
                              "MinInhib", "MaxInhib",    "ActualInhib",
                              "ActualInhib/MinInhib"};

// A plant's name as the overlay shows it: at most 40 characters, and nothing that is
// not printable (a name is the user's bytes).
QString plantText(const std::string& plant) {
  QString text;
  for (const QChar c : QString::fromUtf8(plant.data(), static_cast<int>(plant.size())))
    text += c.isPrint() ? c : QChar(u'?');
  return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

QString measureText(double value) {
  return std::isnan(value) ? QStringLiteral("undefined") : QString::number(value, 'g', 6);
}

QString measuresLine(const ShownOrgan& organ) {
  if (!organ.problem.empty())
    return QStringLiteral("measures: %1").arg(QString::fromStdString(organ.problem));
  if (!organ.measured) return QStringLiteral("measures: none (see standard error)");
  const study::OrganMeasures& m = organ.measures;
  return QStringLiteral("deviation_deg %1   share_below %2   minimum_rank %3")
      .arg(measureText(m.deviationDeg), measureText(m.shareBelow), measureText(m.minimumRank));
}

}  // namespace

QStringList overlayLines(const QString& modelDir, long long step, const std::string& lastAnalysis,
                         const ShownOrgan& organ, bool imported) {
  QStringList lines = {modelDir, QStringLiteral("step %1").arg(step)};
  if (step == 0) {
    lines << QStringLiteral("S: step, Return: run, H: help");
    return lines;
  }
  if (lastAnalysis.empty()) {
    lines << QStringLiteral("no analysis yet");
    return lines;
  }
  const QStringList values = QString::fromStdString(lastAnalysis).split(QLatin1Char(','));
  auto named = [&](int from, int to) {
    QStringList parts;
    for (int i = from; i < to && i < values.size(); ++i) {
      QString part = QStringLiteral("%1 %2").arg(QLatin1String(kNames[i]), values[i]);
      if (i == 0 && !organ.plant.empty()) part += QStringLiteral(" (%1)").arg(plantText(organ.plant));
      parts << part;
    }
    return parts.join(QStringLiteral("   "));
  };
  // Three lines, so that the overlay fits a picture of the default size.
  lines << named(0, 3) << named(3, 6) << named(6, 7);
  if (imported) lines << measuresLine(organ);
  return lines;
}

ShownOrgan organShown(const ModelRecords* records, const OutputTap& tap) {
  const std::string& line = tap.lastAnalysis();
  if (!records || line.empty()) return ShownOrgan();
  return records->organ(tap.analysisLines() - 1, line);
}

std::unique_ptr<ModelRecords> overlayRecords(const QByteArray& parameterFile) {
  auto records = std::make_unique<ModelRecords>(".", parameterFile.toStdString());
  if (!records->problem().empty())
    say(QStringLiteral("the overlay shows the model's lines alone: %1")
            .arg(QString::fromStdString(records->problem())));
  return records;
}
