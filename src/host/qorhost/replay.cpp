/*
 * Brings the viewer's model to a wanted step by stepping it, after a restart when the target lies
 * behind. Steps come in two ways: the viewer's signals call beforeStep and afterStep, while
 * searches call advance, which does the same bookkeeping without a redraw. step_ is the position,
 * shown_ the furthest step taken in this run, and seen_ the index from analysed organs to steps.
 * The last two survive a restart made by goTo, so replayed lines are held back and known organs
 * are found without a search.
 */
#include "host/qorhost/replay.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/model.h"
#include "host/viewer.h"
#include "host/qorhost/overlay.h"
#include "host/qorhost/overlay_place.h"

namespace {

// The record id and the analysed primordium of an analysis line.
struct Place {
  std::string record;
  long long prim = 0;
};

Place placeOf(const std::string& line) {
  // "12,5,..." gives record "12" and primordium 5. Without a comma, find returns npos: substr
  // takes the whole line, and npos + 1 wraps to 0, so the number is read from the line's start.
  const std::size_t comma = line.find(',');
  return {line.substr(0, comma), std::atoll(line.c_str() + comma + 1)};
}

}  // namespace

Replay::Replay(Viewer& viewer, OutputTap& tap, std::function<void()> restartModel,
               const QString& modelDir, long long idleLimit)
    : viewer_(viewer),
      tap_(tap),
      restartModel_(std::move(restartModel)),
      modelDir_(modelDir),
      idleLimit_(idleLimit) {
  connect(&viewer_, &Viewer::aboutToStep, this, &Replay::beforeStep);
  connect(&viewer_, &Viewer::stepped, this, &Replay::afterStep);
  connect(&viewer_, &Viewer::modelChanged, this, &Replay::modelChanged);
  connect(&viewer_, &Viewer::stepBackRequested, this, &Replay::stepBack);
  connect(&viewer_, &Viewer::goToStepRequested, this, &Replay::goTo);
  connect(&viewer_, &Viewer::nextRecordRequested, this, &Replay::nextRecord);
  connect(&viewer_, &Viewer::goToOrganRequested, this, &Replay::goToOrgan);
  refreshOverlay();
}

void Replay::useRecords(const ModelRecords* records) {
  records_ = records;
  // The placer keeps a reference to organ_, so refreshOverlay has only to assign to that member
  // for the next drawing to see the new organ.
  if (records_)
    keepOverlayClearOf(viewer_, organ_, records_->organRadius());
  else
    viewer_.setOverlayPlacer(nullptr);
  refreshOverlay();
}

void Replay::beforeStep() {
  // With shown_ at 10 and step_ at 6, step 7 is muted; at step_ 10, step 11 is new and goes out.
  tap_.setMuted(step_ + 1 <= shown_);
  linesBefore_ = tap_.analysisLines();
}

void Replay::stepTaken() {
  tap_.setMuted(false);
  ++step_;
  shown_ = std::max(shown_, step_);
  noteAnalysis();
}

void Replay::noteAnalysis() {
  // A replayed step is in seen_ already; noting it again would add its stretch twice.
  if (step_ <= seenUpTo_) return;
  seenUpTo_ = step_;
  if (tap_.analysisLines() == linesBefore_) return;
  const Place now = placeOf(tap_.lastAnalysis());
  // Primordia 3, 4 and 5 of one record from step 10 on make one stretch with first 3, last 5 and
  // firstStep 10.
  if (seen_.empty() || seen_.back().id != now.record || now.prim != seen_.back().last + 1)
    seen_.push_back({now.record, now.prim, now.prim, step_});
  else
    seen_.back().last = now.prim;
}

long long Replay::stepOf(int record, int prim) const {
  const std::string id = std::to_string(record);
  // In a stretch of primordia 3 to 5 from step 10, primordium 5 is at 10 + (5 - 3) = 12, which
  // counts on one analysis at each step. The oldest stretch that matches wins.
  for (const SeenRecord& r : seen_)
    if (r.id == id && prim >= r.first && prim <= r.last) return r.firstStep + (prim - r.first);
  return -1;
}

void Replay::afterStep() {
  stepTaken();
  refreshOverlay();
}

// A model that asked for its own restart begins a fresh run, whose lines are new.
void Replay::modelChanged() {
  tap_.forget();
  step_ = 0;
  if (!restarting_) {
    shown_ = 0;
    seen_.clear();
    seenUpTo_ = 0;
  }
  refreshOverlay();
}

bool Replay::advance() {
  Model* model = viewer_.model();
  if (!model) return false;
  beforeStep();
  model->step();
  stepTaken();
  return true;
}

bool Replay::forwardTo(long long target) {
  long long silent = 0;
  while (step_ < target && silent < idleLimit_) {
    const long long before = tap_.analysisLines();
    if (!advance()) return false;
    // An analysis line sets the count back to 0, so only an unbroken silence of idleLimit_ steps
    // ends the walk early.
    silent = tap_.analysisLines() == before ? silent + 1 : 0;
  }
  return step_ == target;
}

void Replay::goTo(long long target) {
  if (target < 0) target = 0;
  if (target < step_) {
    // The flag must be up while restartModel_ runs, because modelChanged is called during it and
    // would otherwise clear shown_ and seen_.
    restarting_ = true;
    restartModel_();
    restarting_ = false;
    if (!viewer_.model()) return;
  }
  const bool reached = forwardTo(target);
  refreshOverlay();
  viewer_.update();
  if (!reached && viewer_.model())
    tell(QStringLiteral("Stopped at step %1: no analysis in the last %2 steps")
             .arg(step_)
             .arg(idleLimit_));
}

void Replay::stepBack() {
  if (step_ == 0) {
    tell(QStringLiteral("Already at step 0"));
    return;
  }
  goTo(step_ - 1);
}

// A record's analyses come one a step, primordium after primordium; the next record
// shows as another id or, should two records share one, as a primordium that does
// not follow on.
void Replay::nextRecord() {
  const long long from = step_;
  const bool analysed = !tap_.lastAnalysis().empty();
  Place last = analysed ? placeOf(tap_.lastAnalysis()) : Place();
  const bool found = searchForward([&] {
    const Place now = placeOf(tap_.lastAnalysis());
    // After primordium 5, a 6 under the same id continues the record, while a 1 begins another. If
    // nothing was analysed before, the first analysis met is the answer.
    if (!analysed || now.record != last.record || now.prim <= last.prim) return true;
    last = now;
    return false;
  });
  if (found || !viewer_.model()) return;
  // Nothing more to show: back to where the user was.
  goTo(from);
  tell(QStringLiteral("No next record: no analysis in the %1 steps after step %2")
           .arg(idleLimit_)
           .arg(from));
}

// False leaves the model where the search ended, with the overlay not refreshed, so callers return
// with goTo. It also comes when there is no model, which they check first.
bool Replay::searchForward(const std::function<bool()>& found) {
  long long silent = 0;
  while (silent < idleLimit_) {
    const long long before = tap_.analysisLines();
    if (!advance()) return false;
    if (tap_.analysisLines() == before) {
      ++silent;
      continue;
    }
    silent = 0;
    if (found()) {
      refreshOverlay();
      viewer_.update();
      return true;
    }
  }
  return false;
}

void Replay::goToOrgan(int record, int prim) {
  if (const long long step = stepOf(record, prim); step >= 0) {
    goTo(step);
    return;
  }
  // Not among the steps taken so far: on from the last one seen, until found or the
  // model has nothing more to say.
  const long long from = step_;
  // stepOf has already ruled out the steps up to seenUpTo_, so they are only replayed and the
  // search starts after them.
  const bool reached = seenUpTo_ <= step_ || forwardTo(seenUpTo_);
  // advance has noted the step's analysis before this test runs, so equality means that the organ
  // was first analysed in the step just taken.
  if (reached && searchForward([&] { return stepOf(record, prim) == step_; })) return;
  if (!viewer_.model()) return;
  goTo(from);
  const std::string id = std::to_string(record);
  long long first = -1, last = -1;
  for (const SeenRecord& r : seen_)
    if (r.id == id) {
      first = first < 0 ? r.first : std::min(first, r.first);
      last = std::max(last, r.last);
    }
  if (first < 0)
    tell(QStringLiteral("No record %1 is analysed in the input").arg(record));
  else
    tell(QStringLiteral("Record %1 has no primordium %2 analysed (only %3 to %4)")
             .arg(record)
             .arg(prim)
             .arg(first)
             .arg(last));
}

void Replay::refreshOverlay() {
  organ_ = organShown(records_, tap_);
  viewer_.setOverlayText(overlayLines(modelDir_, step_, tap_.lastAnalysis(), organ_,
                                      records_ && records_->imported()));
}

void Replay::tell(const QString& message) { viewer_.tell(message); }
