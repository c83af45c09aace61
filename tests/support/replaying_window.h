#pragma once
// The window's parts as qorhost joins them, in the test's own process: the model
// (MyModel, in the current directory), the viewer showing it, its standard output
// watched by an OutputTap, the records as the study reads them (for the overlay), and
// the Replay that moves it back and far. Restarting makes a new MyModel, as qorhost's
// session makes one from the module. Needs a GuiApplication (gui_app.h).

#include <QDir>
#include <memory>
#include <sstream>

#include "host/viewer.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "host/qorhost/output_tap.h"
#include "host/qorhost/replay.h"
#include "host/qorhost/shown_organ.h"

namespace testing_support {

class ReplayingWindow {
  CoutCapture capture_;  // first: the tap passes what it lets through on to it

 public:
  // `idleLimit` as qorhost's --idle.
  ReplayingWindow(int width, int height, long long idleLimit);
  ~ReplayingWindow();

  // All that reached standard output.
  std::string out() const { return capture_.text(); }

  OutputTap tap{std::cout};
  std::unique_ptr<MyModel> model = std::make_unique<MyModel>(nullptr);
  Viewer viewer{model.get()};
  ModelRecords records{".", "view.v"};
  Replay replay;

 private:
  void restart();
};

}  // namespace testing_support
