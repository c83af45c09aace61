#pragma once
// The command line of qorhost.

#include <QString>
#include <QStringList>

struct Options {
  QString modelDir = ".";  // directory the model runs in
  QString modulePath;      // model module; empty: model.qor beside qorhost
  bool batch = false;
  long long steps = -1;          // exact number of steps; -1: until idle
  long long idle = 1000000;      // silent steps that end a batch run
  bool quiet = false;            // no progress and no summary on standard error
  bool overlay = false;          // pictures show the window's overlay too
  bool noOverlay = false;        // the window starts with its overlay hidden
  QString snapshot;              // PNG written after the steps, then exit
  QString snapshotDir;           // one numbered PNG per step
  int width = 600, height = 600; // picture and window size
  bool help = false;

  bool wantsPictures() const { return !snapshot.isEmpty() || !snapshotDir.isEmpty(); }
};

// Parses argv[1..]; on a bad command line returns false with a message in `error`.
bool parseOptions(const QStringList& args, Options& options, QString& error);

// The text of --help.
QString usage();
