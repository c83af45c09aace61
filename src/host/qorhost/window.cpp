#include "window.h"

#include <QApplication>

#include "host/viewer.h"

int runWindow(const ModelModule& module, const Options& options, int argc, char** argv) {
  QApplication app(argc, argv);
  std::unique_ptr<Model> model = module.create();
  Viewer viewer(model.get());
  viewer.resize(options.width, options.height);
  viewer.show();
  const int status = app.exec();
  return status;
}
