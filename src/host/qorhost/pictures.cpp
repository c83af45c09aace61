#include "pictures.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <iostream>

#include "host/viewer.h"
#include "host/err.h"
#include "messages.h"
#include "output_counter.h"
#include "output_tap.h"
#include "overlay.h"
#include "signals.h"

namespace {

QString numberedPicture(const QString& dir, long long step) {
  return QDir(dir).filePath(QStringLiteral("step-%1.png").arg(step, 6, 10, QLatin1Char('0')));
}

QString plural(long long n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

int savePictures(Model& model, const Options& o, const QString& note) {
  const QString snapshot = QFile::decodeName(o.snapshot);
  const QString snapshotDir = QFile::decodeName(o.snapshotDir);
  if (!snapshotDir.isEmpty() && !QDir().mkpath(snapshotDir)) {
    complain(QStringLiteral("cannot make the picture directory %1").arg(snapshotDir));
    return 1;
  }
  // Never shown: the pictures are drawn into the viewer's framebuffer, and no window
  // appears on the display.
  Viewer viewer(&model);
  viewer.resize(o.width, o.height);
  viewer.setOverlayInPictures(o.overlay);
  // The first picture makes the OpenGL context, so initDraw runs before any step.
  if (viewer.picture().isNull()) {
    complain(QStringLiteral("no OpenGL context could be made on display %1")
            .arg(QString::fromLocal8Bit(qgetenv("DISPLAY"))));
    return 1;
  }

  QString error;
  long long pictures = 0, lines = 0;
  const long long steps = std::max(0LL, o.steps);
  {
    OutputCounter counter(std::cout);
    OutputTap tap(std::cout);
    const QString here = QDir::currentPath();
    if (o.overlay) viewer.setOverlayText(overlayLines(here, 0, tap.lastAnalysis()));
    for (long long s = 1; s <= steps; ++s) {
      // A signal ends the run between two pictures, never in the middle of one.
      if (interrupt::stopSignal() != 0) return 1;
      model.step();
      if (o.overlay) viewer.setOverlayText(overlayLines(here, s, tap.lastAnalysis()));
      if (snapshotDir.isEmpty()) continue;
      if (!viewer.savePicture(numberedPicture(snapshotDir, s), error)) {
        complain(error);
        return 1;
      }
      ++pictures;
    }
    if (!snapshot.isEmpty()) {
      if (!viewer.savePicture(snapshot, error)) {
        complain(error);
        return 1;
      }
      ++pictures;
    }
    lines = counter.lines();
  }
  if (!o.quiet) {
    QString where;
    if (!snapshot.isEmpty()) where = snapshot;
    if (!snapshotDir.isEmpty())
      where += (where.isEmpty() ? QString() : QStringLiteral(" and ")) +
               QStringLiteral("%1 (step-NNNNNN.png)").arg(snapshotDir);
    QString text = QStringLiteral("%1, %2 written, %3 of %4x%5 in %6")
                       .arg(plural(steps, "step", "steps"), plural(lines, "line", "lines"),
                            plural(pictures, "picture", "pictures"))
                       .arg(o.width)
                       .arg(o.height)
                       .arg(where);
    if (const long long problems = util::errLines(); problems > 0)
      text += QStringLiteral(", %1 reported").arg(plural(problems, "problem", "problems"));
    say(text + note);
  }
  return util::errLines() > 0 ? 3 : 0;
}
