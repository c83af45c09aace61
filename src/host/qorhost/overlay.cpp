#include "host/qorhost/overlay.h"

namespace {

// The results file's column names, and a name for the seventh value that only the
// lines on standard output carry.
const char* const kNames[] = {"Id",       "Prim",        "Prims",
                              "MinInhib", "MaxInhib",    "ActualInhib",
                              "ActualInhib/MinInhib"};

}  // namespace

QStringList overlayLines(const QString& modelDir, long long step, const std::string& lastAnalysis) {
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
    for (int i = from; i < to && i < values.size(); ++i)
      parts << QStringLiteral("%1 %2").arg(QLatin1String(kNames[i]), values[i]);
    return parts.join(QStringLiteral("   "));
  };
  // Three lines, so that the overlay fits a picture of the default size.
  lines << named(0, 3) << named(3, 6) << named(6, 7);
  return lines;
}
