#pragma once
// The run's private temporary directory.
//
// Made on first use under $TMPDIR (or /tmp), readable by the user alone, and removed
// with everything in it when the run ends, by a signal too (interrupt.h). It holds the
// parameter copy of --set and --output, a picture run's discarded results, the X
// server's authority file and Qt's runtime directory.

#include <QByteArray>
#include <QString>

class PrivateDir {
 public:
  PrivateDir() = default;
  ~PrivateDir();
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  // The absolute path of `name` in the directory, made if need be; empty (with the
  // reason in `error`) when the directory cannot be made. The path is removed at the
  // end whether or not a file is made there.
  QByteArray file(const char* name, QString& error);

  // Removes the directory now, for a run that needs none of its files any longer
  // (files still open stay readable and writable until closed). A run cut short by
  // a signal it cannot handle (SIGKILL, SIGXFSZ) then leaves nothing behind either.
  void removeNow();

 private:
  QByteArray path_;
};

// When XDG_RUNTIME_DIR is not set, sets it to a directory in `dir`, so Qt neither
// warns nor makes one of its own that outlives the run. False with `error` when that
// fails.
bool provideRuntimeDir(PrivateDir& dir, QString& error);
