// qorhost: loads a model module and runs it, headless or in a viewer window.

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/qorhost/batch.h"
#include "core/version.h"
#include "host/qorhost/display.h"
#include "host/err.h"
#include "host/qorhost/messages.h"
#include "host/qorhost/module.h"
#include "host/qorhost/options.h"
#include "host/qorhost/output_tap.h"
#include "host/qorhost/parameter_copy.h"
#include "host/qorhost/private_dir.h"
#include "host/qorhost/interrupt.h"
#include "host/qorhost/window_run.h"

namespace {

int fail(const QString& message, int status = 1) {
  complain(message);
  return status;
}

QString shown(const QByteArray& path) { return QString::fromLocal8Bit(path); }
QString reason(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// What a path that is not a directory is, for the message that refuses it.
QString notADirectory(const QByteArray& dir) {
  struct stat st {};
  if (stat(dir.constData(), &st) != 0) {
    const int e = errno;
    if (e == ENOENT) return QStringLiteral("model directory %1 does not exist").arg(shown(dir));
    if (e == ENAMETOOLONG)
      return QStringLiteral("model directory %1: the path is longer than the system allows")
          .arg(shown(dir));
    return QStringLiteral("model directory %1: %2").arg(shown(dir), reason(e));
  }
  if (S_ISDIR(st.st_mode)) return {};
  const char* what = S_ISREG(st.st_mode)    ? "a file"
                     : S_ISFIFO(st.st_mode) ? "a FIFO"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "a device";
  return QStringLiteral("model directory %1 is %2, not a directory")
      .arg(shown(dir), QLatin1String(what));
}

// The parameter edits of this run: --set, --output, and a picture run's results sent
// to a temporary file. Their description for the summary goes to `note`.
bool planEdits(const Options& o, PrivateDir& dir, ParameterEdits& edits, QString& note,
               QString& error) {
  QStringList said;
  for (const auto& [key, value] : o.overrides) {
    edits.values.emplace_back(key, value);
    said << shown(key + '=' + value);
  }
  if (!o.output.isEmpty()) {
    edits.values.emplace_back("OutFile", o.output);
    said << QStringLiteral("results in %1").arg(shown(o.output));
  } else if (o.wantsPictures() && !o.keepOutput) {
    const QByteArray discarded = dir.file("results", error);
    if (discarded.isEmpty()) return false;
    edits.values.emplace_back("OutFile", discarded);
  }
  if (!said.isEmpty()) note = QStringLiteral(" (with %1)").arg(said.join(QStringLiteral(", ")));
  return true;
}

// A window run writes the model's OutFile as view.v names it: a file it replaces is
// said, so results are never lost without a word.
void warnOfReplacedResults(const QByteArray& modelDir) {
  QByteArray outFile;
  if (!parameterValue("view.v", "OutFile", outFile) || outFile.isEmpty()) return;
  const QByteArray path = outFile.startsWith('/') ? outFile : modelDir + '/' + outFile;
  struct stat st {};
  if (stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    say(QStringLiteral("the window run replaces %1 (%2 bytes); --output FILE writes the "
                       "results elsewhere")
            .arg(shown(path))
            .arg(st.st_size));
}

int run(int argc, char** argv, bool& windowRun) {
  QList<QByteArray> args;
  for (int i = 1; i < argc; ++i) args << QByteArray(argv[i]);
  Options options;
  QString error;
  if (!parseOptions(args, options, error))
    return fail(error + QStringLiteral("\nTry 'qorhost --help' for the options."), 2);
  if (options.help) {
    std::fputs(usage().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("qorhost %s\n", core::kVersion);
    return 0;
  }

  // Resolved before changing directory: a relative --model, --snapshot or --output
  // is relative to where qorhost was started.
  const QByteArray modulePath = options.modulePath.isEmpty()
                                    ? defaultModulePath()
                                    : absolutePath(options.modulePath);
  for (QByteArray* path : {&options.snapshot, &options.snapshotDir, &options.output})
    if (!path->isEmpty()) *path = absolutePath(*path);
  if (const QString wrong = notADirectory(options.modelDir); !wrong.isEmpty()) return fail(wrong);

  ModelModule module;
  if (!module.load(modulePath, error)) return fail(error);

  PrivateDir privateDir;
  PrivateDisplay display;
  if (!options.batch) {
    if (!display.ensure(options, privateDir, error)) return fail(error);
    if (!provideRuntimeDir(privateDir, error)) return fail(error);
  }
  if (chdir(options.modelDir.constData()) != 0)
    return fail(QStringLiteral("cannot enter model directory %1: %2")
                    .arg(shown(options.modelDir), reason(errno)));
  const QByteArray modelDir = absolutePath(".").chopped(2);
  if ((options.batch || options.wantsPictures()) && access("view.v", F_OK) != 0)
    return fail(QStringLiteral("model directory %1 has no view.v, so the model has no "
                               "parameters; give the directory that holds it")
                    .arg(shown(modelDir)));

  ParameterEdits edits;
  QString note;
  if (!planEdits(options, privateDir, edits, note, error)) return fail(error);
  if (!edits.values.empty()) {
    const QByteArray copyDir = privateDir.file("parameters", error);
    if (copyDir.isEmpty()) return fail(error);
    if (mkdir(copyDir.constData(), 0700) != 0)
      return fail(QStringLiteral("cannot make the parameter copy: %1").arg(reason(errno)));
    const QByteArray viewCopy = privateDir.file("parameters/view.v", error);
    const QByteArray paletteCopy = privateDir.file("parameters/pal.map", error);
    if (viewCopy.isEmpty() || paletteCopy.isEmpty()) return fail(error);
    // A key view.v does not have, or an output over the model's own files, is the
    // command line's fault; a file that cannot be copied is not.
    const CopyOutcome copied = writeParameterCopy(modelDir, viewCopy, paletteCopy, edits, error);
    if (copied != CopyOutcome::Written) return fail(error, copied == CopyOutcome::BadEdit ? 2 : 1);
    module.makeIn(copyDir, modelDir);
  } else if (!options.batch && !options.wantsPictures()) {
    warnOfReplacedResults(modelDir);
  }

  // Qt's own options (-platform and the like) are not ours: Qt sees the program name
  // alone.
  int qtArgc = 1;
  if (!options.batch) {
    windowRun = !options.wantsPictures();
    return runWindow(module, options, note, privateDir, qtArgc, argv);
  }

  QCoreApplication app(qtArgc, argv);
  BatchResult result;
  {
    std::unique_ptr<Model> model = module.create();
    if (options.strict && util::errLines() > 0)
      return fail(QStringLiteral("--strict: making the model reported problems; no step taken"));
    interrupt::setDeferred(true);
    result = runBatch(*model, options);
  }
  const long long problems = util::errLines();
  if (!options.quiet) say(describe(result, problems) + note);
  return problems > 0 ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  interrupt::install();
  bool windowRun = false;
  int status = 1;
  try {
    status = run(argc, argv, windowRun);
  } catch (const std::exception& e) {
    complain(QStringLiteral("%1").arg(QString::fromLocal8Bit(e.what())));
  }
  // A signal ends a window as its close button does; any other run it cuts short,
  // and it ends qorhost as the signal would have, once everything is cleaned up.
  if (interrupt::stopSignal() != 0 && !windowRun) interrupt::endBySignal();
  return status;
}
