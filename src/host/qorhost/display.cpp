#include "display.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Set in the environment of the qorhost that xvfb-run starts, so that a display that
// still cannot be found is reported instead of starting Xvfb again and again.
constexpr char kUnderXvfb[] = "QORHOST_UNDER_XVFB";

}  // namespace

bool ensureDisplay(const Options& o, char** argv, QString& error) {
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) return true;
  if (!o.wantsPictures()) {
    error = QStringLiteral(
        "the window needs an X display and DISPLAY is not set; use --batch to run "
        "without one, or --snapshot FILE.png to draw pictures without one");
    return false;
  }
  if (!qEnvironmentVariableIsEmpty(kUnderXvfb)) {
    error = QStringLiteral("xvfb-run started qorhost without setting DISPLAY");
    return false;
  }
  QStringList missing;
  for (const char* tool : {"xvfb-run", "Xvfb", "xauth"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      missing << QString::fromLatin1(tool);
  if (!missing.isEmpty()) {
    error = QStringLiteral(
                "pictures need an X display; DISPLAY is not set and %1 %2 not installed "
                "(on Debian: apt-get install xvfb xauth)")
                .arg(missing.join(QStringLiteral(", ")),
                     missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return false;
  }

  // The screen only has to hold the picture; the viewer draws off screen anyway.
  const QByteArray screen = QStringLiteral("-screen 0 %1x%2x24")
                                .arg(std::max(o.width, 640))
                                .arg(std::max(o.height, 480))
                                .toLatin1();
  const QByteArray self = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
  const QByteArray xvfbRun = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")));
  // xvfb-run -a takes the first display number without a lock file from its start
  // (99 by default), and tries only ten more when the server fails: qorhosts started
  // side by side would race for the same numbers. Each starts the search elsewhere.
  const QByteArray first = QByteArray::number(100 + getpid() % 900);
  std::vector<char*> args = {const_cast<char*>(xvfbRun.constData()),
                             const_cast<char*>("-n"),
                             const_cast<char*>(first.constData()),
                             const_cast<char*>("-a"),
                             const_cast<char*>("-s"),
                             const_cast<char*>(screen.constData()),
                             const_cast<char*>(self.constData())};
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  args.push_back(nullptr);
  setenv(kUnderXvfb, "1", 1);
  // Another platform chosen by the user would not give a context here (see above).
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  std::fflush(nullptr);
  execv(args[0], args.data());
  error = QStringLiteral("cannot run %1: %2")
              .arg(QString::fromLocal8Bit(xvfbRun), QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}
