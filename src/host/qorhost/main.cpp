// qorhost: loads a model module and runs it, headless or in a viewer window.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "batch.h"
#include "display.h"
#include "messages.h"
#include "module.h"
#include "options.h"
#include "window.h"

namespace {

int fail(const QString& message, int status = 1) {
  say(message);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  Options options;
  QString error;
  if (!parseOptions(args, options, error))
    return fail(error + QStringLiteral("\nTry 'qorhost --help' for the options."), 2);
  if (options.help) {
    std::fputs(usage().toLocal8Bit().constData(), stdout);
    return 0;
  }

  // Resolved before changing directory: a relative --model is relative to where
  // qorhost was started.
  const QString modulePath = options.modulePath.isEmpty()
                                 ? defaultModulePath()
                                 : QFileInfo(options.modulePath).absoluteFilePath();
  if (!QFileInfo(options.modelDir).isDir())
    return fail(QStringLiteral("model directory %1 does not exist").arg(options.modelDir));

  ModelModule module;
  if (!module.load(modulePath, error)) return fail(error);
  if (!options.batch) {
    // Pictures are written where qorhost was started, like a relative --model.
    if (!options.snapshot.isEmpty())
      options.snapshot = QFileInfo(options.snapshot).absoluteFilePath();
    if (!options.snapshotDir.isEmpty())
      options.snapshotDir = QFileInfo(options.snapshotDir).absoluteFilePath();
    // May start qorhost again under xvfb-run, in this directory with these arguments.
    if (!ensureDisplay(options, argv, error)) return fail(error);
  }
  if (!QDir::setCurrent(options.modelDir))
    return fail(QStringLiteral("cannot enter model directory %1").arg(options.modelDir));

  // Qt's own options (-platform and the like) are not ours: Qt sees the program name
  // alone.
  int qtArgc = 1;
  if (!options.batch) return runWindow(module, options, qtArgc, argv);

  QCoreApplication app(qtArgc, argv);
  BatchResult result;
  {
    std::unique_ptr<Model> model = module.create();
    result = runBatch(*model, options);
  }
  if (!options.quiet)
    say(describe(result));
  return 0;
}
