/*
 * Keeps one temporary directory per object, made by the first call of file and deleted by
 * removeNow or the destructor. An empty path_ means there is none, so a second removal does
 * nothing and a later call of file makes a new directory. Each path handed out is also registered
 * for removal on a signal.
 */
#include "host/qorhost/private_dir.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/qorhost/interrupt.h"

PrivateDir::~PrivateDir() { removeNow(); }

void PrivateDir::removeNow() {
  if (path_.isEmpty()) return;
  // Deletion comes before the paths are forgotten, so they are still registered if a signal
  // arrives meanwhile.
  QDir(QFile::decodeName(path_)).removeRecursively();
  interrupt::forgetPaths();
  path_.clear();
}

QByteArray PrivateDir::file(const char* name, QString& error) {
  if (path_.isEmpty()) {
    const char* tmp = std::getenv("TMPDIR");
    QByteArray pattern = (tmp && *tmp) ? QByteArray(tmp) : QByteArray("/tmp");
    pattern += "/qorhost-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) {
      error = QStringLiteral("cannot make a temporary directory in %1: %2")
                  .arg(QString::fromLocal8Bit(pattern.left(pattern.size() - 15)),
                       QString::fromLocal8Bit(std::strerror(errno)));
      return {};
    }
    path_ = pattern;
    interrupt::removeOnSignal(path_);
  }
  const QByteArray path = path_ + '/' + name;
  // Registered after the directory: removed before it on a signal.
  if (!interrupt::removeOnSignal(path)) {
    error = QStringLiteral("too many temporary files");
    return {};
  }
  return path;
}

bool provideRuntimeDir(PrivateDir& dir, QString& error) {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return true;
  const QByteArray path = dir.file("runtime", error);
  if (path.isEmpty()) return false;
  // file gives only a name, so the directory itself is made here.
  if (mkdir(path.constData(), 0700) != 0) {
    error = QStringLiteral("cannot make a runtime directory: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  setenv("XDG_RUNTIME_DIR", path.constData(), 1);
  return true;
}
