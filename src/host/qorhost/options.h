#pragma once
// The command line of qorhost, declared once (options.cpp, with CLI11): the parse
// and the text of --help both come from that one declaration.
//
// Paths are kept as the bytes given on the command line, so a file name that is
// not UTF-8 reaches the system calls unchanged.

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

struct Options {
  QByteArray modelDir = ".";     // directory the model runs in
  QByteArray modulePath;         // model module; empty: model.qor beside qorhost
  bool batch = false;
  long long steps = -1;          // exact number of steps; -1: until idle
  long long idle = 1000000;      // silent steps that end a batch run
  bool quiet = false;            // no progress and no summary on standard error
  bool strict = false;           // no step when making the model reported a problem
  bool overlay = false;          // pictures show the window's overlay too
  bool noOverlay = false;        // the window starts with its overlay hidden
  QByteArray snapshot;           // picture written after the steps, then exit
  QByteArray snapshotDir;        // one numbered PNG per step
  bool keepOutput = false;       // picture runs write the model's OutFile as it says
  QByteArray output;             // the model's OutFile for this run; empty: view.v's
  // --set Key=Value, in command-line order: the key, and the value as view.v holds it.
  std::vector<std::pair<QByteArray, QByteArray>> overrides;
  int width = 600, height = 600; // picture and window size
  bool help = false;
  bool version = false;          // print the version and end

  bool wantsPictures() const { return !snapshot.isEmpty() || !snapshotDir.isEmpty(); }
};

// Parses argv[1..]; on a bad command line returns false with a message in `error`.
bool parseOptions(const QList<QByteArray>& args, Options& options, QString& error);

// The text of --help.
QString usage();
