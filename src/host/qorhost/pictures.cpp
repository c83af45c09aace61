#include "pictures.h"

#include <QDir>
#include <algorithm>
#include <iostream>

#include "host/viewer.h"
#include "messages.h"
#include "output_counter.h"
#include "output_tap.h"
#include "overlay.h"

namespace {

QString numberedPicture(const QString& dir, long long step) {
  return QDir(dir).filePath(QStringLiteral("step-%1.png").arg(step, 6, 10, QLatin1Char('0')));
}

}  // namespace

int savePictures(Model& model, const Options& o) {
  if (!o.snapshotDir.isEmpty() && !QDir().mkpath(o.snapshotDir)) {
    say(QStringLiteral("cannot make the picture directory %1").arg(o.snapshotDir));
    return 1;
  }
  // Never shown: the pictures are drawn into the viewer's framebuffer, and no window
  // appears on the display.
  Viewer viewer(&model);
  viewer.resize(o.width, o.height);
  viewer.setOverlayInPictures(o.overlay);
  // The first picture makes the OpenGL context, so initDraw runs before any step.
  if (viewer.picture().isNull()) {
    say(QStringLiteral("no OpenGL context could be made on display %1")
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
      model.step();
      if (o.overlay) viewer.setOverlayText(overlayLines(here, s, tap.lastAnalysis()));
      if (o.snapshotDir.isEmpty()) continue;
      if (!viewer.savePicture(numberedPicture(o.snapshotDir, s), error)) {
        say(error);
        return 1;
      }
      ++pictures;
    }
    if (!o.snapshot.isEmpty()) {
      if (!viewer.savePicture(o.snapshot, error)) {
        say(error);
        return 1;
      }
      ++pictures;
    }
    lines = counter.lines();
  }
  if (!o.quiet) {
    QString where;
    if (!o.snapshot.isEmpty()) where = o.snapshot;
    if (!o.snapshotDir.isEmpty())
      where += (where.isEmpty() ? QString() : QStringLiteral(" and ")) +
               QStringLiteral("%1 (step-NNNNNN.png)").arg(o.snapshotDir);
    say(QStringLiteral("%1 steps, %2 lines written, %3 %4 of %5x%6 in %7")
            .arg(steps)
            .arg(lines)
            .arg(pictures)
            .arg(pictures == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"))
            .arg(o.width)
            .arg(o.height)
            .arg(where));
  }
  return 0;
}
