#pragma once
// Moving the window's model back and far: one step back, to a given step, to the
// next record.
//
// A model only goes forward, and its steps are deterministic, so going back makes
// the model anew and takes the steps again. A replayed step writes its results file
// afresh, as a fresh run of that many steps would, so the file always holds the steps
// up to the one shown. Its lines on standard output were shown already and are held
// back, and so are those of every step up to the furthest one shown: standard output
// carries each step's lines once, as one run to that step would have them.
//
// Also keeps the overlay's text up to date. Lives on the GUI thread with the viewer.

#include <QObject>
#include <QString>
#include <functional>

#include "host/qorhost/output_tap.h"

class Viewer;

class Replay : public QObject {
 public:
  // `restartModel` destroys the viewer's model and shows a new one from the same
  // module (leaving the viewer with no model when that fails). `idleLimit` bounds a
  // search: after that many steps in a row with nothing written on standard output,
  // the model is taken to have no more to say.
  Replay(Viewer& viewer, OutputTap& tap, std::function<void()> restartModel,
         const QString& modelDir, long long idleLimit);

  // Steps taken by the model on show.
  long long step() const { return step_; }

  void stepBack();
  // Goes to step `target`: forward from here, or back through a new model.
  void goTo(long long target);
  // Steps to the first analysis of a record other than the last analysed one; stays
  // where it is when the model says nothing more within the idle limit.
  void nextRecord();

 private:
  void beforeStep();  // holds back the lines of a step shown already
  void stepTaken();
  void afterStep();
  void modelChanged();
  // One step without the viewer's signals and redraw; false when there is no model.
  bool advance();
  // Forward to `target`; stops early (false) after the idle limit.
  bool forwardTo(long long target);
  void refreshOverlay();
  void tell(const QString& message);

  Viewer& viewer_;
  OutputTap& tap_;
  std::function<void()> restartModel_;
  QString modelDir_;
  long long idleLimit_;
  long long step_ = 0;
  long long shown_ = 0;  // the furthest step whose lines went to standard output
  bool restarting_ = false;
};
