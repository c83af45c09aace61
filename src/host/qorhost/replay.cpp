#include "host/qorhost/replay.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/model.h"
#include "host/viewer.h"
#include "host/qorhost/overlay.h"

namespace {

// The record id and the analysed primordium of an analysis line.
struct Place {
  std::string record;
  long long prim = 0;
};

Place placeOf(const std::string& line) {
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
  refreshOverlay();
}

void Replay::beforeStep() { tap_.setMuted(step_ + 1 <= shown_); }

void Replay::stepTaken() {
  tap_.setMuted(false);
  ++step_;
  shown_ = std::max(shown_, step_);
}

void Replay::afterStep() {
  stepTaken();
  refreshOverlay();
}

// A model that asked for its own restart begins a fresh run, whose lines are new.
void Replay::modelChanged() {
  tap_.forget();
  step_ = 0;
  if (!restarting_) shown_ = 0;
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
    silent = tap_.analysisLines() == before ? silent + 1 : 0;
  }
  return step_ == target;
}

void Replay::goTo(long long target) {
  if (target < 0) target = 0;
  if (target < step_) {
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
  long long silent = 0;
  while (silent < idleLimit_) {
    const long long before = tap_.analysisLines();
    if (!advance()) return;
    if (tap_.analysisLines() == before) {
      ++silent;
      continue;
    }
    silent = 0;
    const Place now = placeOf(tap_.lastAnalysis());
    if (!analysed || now.record != last.record || now.prim <= last.prim) {
      refreshOverlay();
      viewer_.update();
      return;
    }
    last = now;
  }
  // Nothing more to show: back to where the user was.
  goTo(from);
  tell(QStringLiteral("No next record: no analysis in the %1 steps after step %2")
           .arg(idleLimit_)
           .arg(from));
}

void Replay::refreshOverlay() {
  viewer_.setOverlayText(overlayLines(modelDir_, step_, tap_.lastAnalysis()));
}

void Replay::tell(const QString& message) { viewer_.displayMessage(message); }
