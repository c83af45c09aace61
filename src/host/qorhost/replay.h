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
// Also keeps the overlay up to date: its text, and its place, clear of the organs
// drawn (overlay_place.h). Lives on the GUI thread with the viewer.

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "host/qorhost/output_tap.h"
#include "host/qorhost/shown_organ.h"

class Viewer;

class Replay : public QObject {
 public:
  // `restartModel` destroys the viewer's model and shows a new one from the same
  // module (leaving the viewer with no model when that fails). `idleLimit` bounds a
  // search: after that many steps in a row with nothing written on standard output,
  // the model is taken to have no more to say.
  Replay(Viewer& viewer, OutputTap& tap, std::function<void()> restartModel,
         const QString& modelDir, long long idleLimit);

  // What the overlay shows of each organ and where it goes come from `records` (which
  // must outlive the replay); without them it shows the line alone, at the top left.
  void useRecords(const ModelRecords* records);
  // What the overlay knows of the organ shown now.
  const ShownOrgan& shownOrgan() const { return organ_; }

  // Steps taken by the model on show.
  long long step() const { return step_; }

  void stepBack();
  // Goes to step `target`: forward from here, or back through a new model.
  void goTo(long long target);
  // Steps to the first analysis of a record other than the last analysed one; stays
  // where it is when the model says nothing more within the idle limit.
  void nextRecord();
  // Goes to the analysis of primordium `prim` of record `record` (its first, should
  // two records share the id); stays where it is, and says why, when there is none.
  void goToOrgan(int record, int prim);

 private:
  void beforeStep();  // holds back the lines of a step shown already
  void stepTaken();
  void afterStep();
  void modelChanged();
  // One step without the viewer's signals and redraw; false when there is no model.
  bool advance();
  // Forward to `target`; stops early (false) after the idle limit.
  bool forwardTo(long long target);
  // Forward until `found` holds after a step that wrote an analysis line (true, the
  // overlay shown), or for the idle limit after the last one (false).
  bool searchForward(const std::function<bool()>& found);
  void refreshOverlay();
  void tell(const QString& message);
  // Notes the analysis of the step just taken, the first time that step is taken.
  void noteAnalysis();
  // The first step at which `record`:`prim` was analysed; -1 when none seen.
  long long stepOf(int record, int prim) const;

  // The records analysed so far in this run, in order: each a stretch of steps
  // analysing primordia first..last of one record, one a step.
  struct SeenRecord {
    std::string id;
    long long first = 0, last = 0;
    long long firstStep = 0;
  };

  Viewer& viewer_;
  OutputTap& tap_;
  std::function<void()> restartModel_;
  QString modelDir_;
  long long idleLimit_;
  long long step_ = 0;
  long long shown_ = 0;  // the furthest step whose lines went to standard output
  bool restarting_ = false;
  long long linesBefore_ = 0;  // analysis lines before the step being taken
  std::vector<SeenRecord> seen_;
  long long seenUpTo_ = 0;     // the last step whose analysis seen_ holds
  const ModelRecords* records_ = nullptr;
  ShownOrgan organ_;
};
