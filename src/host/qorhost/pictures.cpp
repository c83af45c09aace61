#include "host/qorhost/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "host/viewer.h"
#include "host/err.h"
#include "host/qorhost/messages.h"
#include "host/qorhost/output_tap.h"
#include "host/qorhost/overlay.h"
#include "host/qorhost/overlay_place.h"
#include "host/qorhost/shown_organ.h"
#include "host/qorhost/interrupt.h"

namespace {

QByteArray numberedPicture(const QByteArray& dir, long long step) {
  return dir + '/' + QByteArray::number(step).rightJustified(6, '0').prepend("step-") + ".png";
}

// The directory and its parents, made as need be, from the bytes of its name.
bool makePath(const QByteArray& dir) {
  for (int at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    struct stat st {};
    const QByteArray part = dir.left(at);
    if (stat(part.constData(), &st) == 0 ? !S_ISDIR(st.st_mode)
                                         : mkdir(part.constData(), 0777) != 0)
      return false;
  }
  return true;
}

// The viewer takes file names as text, and Qt makes them absolute as text too. A
// picture whose name is not text (not UTF-8) is written here, through a descriptor,
// under a temporary name in its directory, which it leaves for its own name only once
// whole, as the viewer does.
bool savePicture(Viewer& viewer, const QByteArray& path, QString& error) {
  const QString name = QFile::decodeName(path);
  if (QFile::encodeName(name) == path) return viewer.savePicture(name, error);
  const QByteArray format = Viewer::pictureFormat(name, error);
  const QImage image = viewer.picture();
  if (format.isEmpty() || image.isNull()) {
    if (error.isEmpty()) error = QStringLiteral("no OpenGL context could be made");
    return false;
  }
  const int slash = path.lastIndexOf('/');
  const QByteArray temp = path.left(slash + 1) + ".qorhost-picture-" +
                          QByteArray::number(getpid()) + '.' + format;
  const int fd = open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  QFile file;
  bool ok = fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  if (!ok && fd >= 0) close(fd);
  if (ok) {
    QImageWriter writer(&file, format);
    ok = writer.write(image) && file.flush();
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
  }
  if (ok && rename(temp.constData(), path.constData()) == 0) return true;
  error = QStringLiteral("cannot write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
  unlink(temp.constData());
  return false;
}

QString plural(long long n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

int savePictures(Model& model, const ModelRecords* records, const Options& o,
                 const QString& note) {
  const QString snapshot = QFile::decodeName(o.snapshot);
  const QString snapshotDir = QFile::decodeName(o.snapshotDir);
  if (!o.snapshotDir.isEmpty() && !makePath(o.snapshotDir)) {
    complain(QStringLiteral("cannot make the picture directory %1").arg(snapshotDir));
    return 1;
  }
  // The overlay's organ, as the window shows it (see below).
  ShownOrgan organ;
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
    OutputTap tap(std::cout);
    const QString here = QDir::currentPath();
    auto showOverlay = [&](long long step) {
      organ = organShown(records, tap);
      viewer.setOverlayText(overlayLines(here, step, tap.lastAnalysis(), organ,
                                         records && records->imported()));
    };
    if (o.overlay) {
      if (records) keepOverlayClearOf(viewer, organ, records->organRadius());
      showOverlay(0);
    }
    for (long long s = 1; s <= steps; ++s) {
      // A signal ends the run between two pictures, never in the middle of one.
      if (interrupt::stopSignal() != 0) return 1;
      model.step();
      if (o.overlay) showOverlay(s);
      if (snapshotDir.isEmpty()) continue;
      if (!savePicture(viewer, numberedPicture(o.snapshotDir, s), error)) {
        complain(error);
        return 1;
      }
      ++pictures;
    }
    if (!snapshot.isEmpty()) {
      if (!savePicture(viewer, o.snapshot, error)) {
        complain(error);
        return 1;
      }
      ++pictures;
    }
    lines = tap.lines();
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
