/*
 * Joins a model, its viewer and a replay, and makes a new model on restart; the viewer lets go of
 * the old model first, so it is not left pointing at a destroyed one.
 */
#include "support/replaying_window.h"

namespace testing_support {

ReplayingWindow::ReplayingWindow(int width, int height, long long idleLimit)
    : replay(viewer, tap, [this] { restart(); }, QDir::currentPath(), idleLimit) {
  viewer.resize(width, height);
  replay.useRecords(&records);
}

ReplayingWindow::~ReplayingWindow() { viewer.setModel(nullptr); }

void ReplayingWindow::restart() {
  viewer.setModel(nullptr);
  model.reset();
  model = std::make_unique<MyModel>(nullptr);
  viewer.setModel(model.get());
}

}  // namespace testing_support
