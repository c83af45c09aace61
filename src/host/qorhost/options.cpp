#include "options.h"

#include "host/model.h"  // for host/viewer.h
#include "host/viewer.h"

namespace {

bool parseCount(const QString& text, long long min, long long& value) {
  bool ok = false;
  const long long v = text.toLongLong(&ok, 10);
  if (!ok || v < min) return false;
  value = v;
  return true;
}

bool parseSize(const QString& text, int& width, int& height) {
  const QStringList parts = text.split(QLatin1Char('x'));
  if (parts.size() != 2) return false;
  bool okW = false, okH = false;
  const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
  if (!okW || !okH || w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

}  // namespace

bool parseOptions(const QStringList& args, Options& o, QString& error) {
  bool dirSeen = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Options that take a value accept both "--opt value" and "--opt=value".
    QString name = a, value;
    bool inlineValue = false;
    if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
      name = a.section(QLatin1Char('='), 0, 0);
      value = a.section(QLatin1Char('='), 1);
      inlineValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
      }
      value = args[++i];
      return true;
    };

    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
      o.help = true;
    } else if (name == QLatin1String("--batch")) {
      o.batch = true;
    } else if (name == QLatin1String("--quiet")) {
      o.quiet = true;
    } else if (name == QLatin1String("--overlay")) {
      o.overlay = true;
    } else if (name == QLatin1String("--no-overlay")) {
      o.noOverlay = true;
    } else if (name == QLatin1String("--steps")) {
      if (!takeValue()) return false;
      if (!parseCount(value, 0, o.steps)) {
        error = QStringLiteral("--steps needs a whole number of 0 or more, not \"%1\"").arg(value);
        return false;
      }
    } else if (name == QLatin1String("--idle")) {
      if (!takeValue()) return false;
      if (!parseCount(value, 1, o.idle)) {
        error = QStringLiteral("--idle needs a whole number of 1 or more, not \"%1\"").arg(value);
        return false;
      }
    } else if (name == QLatin1String("--model")) {
      if (!takeValue()) return false;
      o.modulePath = value;
    } else if (name == QLatin1String("--snapshot")) {
      if (!takeValue()) return false;
      o.snapshot = value;
    } else if (name == QLatin1String("--snapshot-dir")) {
      if (!takeValue()) return false;
      o.snapshotDir = value;
    } else if (name == QLatin1String("--size")) {
      if (!takeValue()) return false;
      if (!parseSize(value, o.width, o.height)) {
        error = QStringLiteral("--size needs WIDTHxHEIGHT, for example 800x800, not \"%1\"")
                    .arg(value);
        return false;
      }
    } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
      error = QStringLiteral("unknown option %1").arg(a);
      return false;
    } else {
      if (dirSeen) {
        error = QStringLiteral("only one model directory may be given, not also \"%1\"").arg(a);
        return false;
      }
      o.modelDir = a;
      dirSeen = true;
    }
  }
  if (o.batch && (!o.snapshot.isEmpty() || !o.snapshotDir.isEmpty())) {
    error = QStringLiteral("--batch runs without drawing; --snapshot and --snapshot-dir draw");
    return false;
  }
  // Without a step count the run would end only after the idle steps, a picture each.
  if (!o.snapshotDir.isEmpty() && o.steps < 0) {
    error = QStringLiteral("--snapshot-dir needs --steps N, the number of pictures");
    return false;
  }
  if (!o.snapshot.isEmpty() && Viewer::pictureFormat(o.snapshot, error).isEmpty())
    return false;
  return true;
}

QString usage() {
  return QStringLiteral(
      "Usage: qorhost [options] [DIR]\n"
      "\n"
      "Loads a model module and runs it in DIR (default: the current directory), where\n"
      "the model finds its files (view.v, pal.map and the files they name).\n"
      "\n"
      "Options:\n"
      "  --batch            run headless, with no window and no display\n"
      "  --steps N          take exactly N steps, then end\n"
      "  --idle K           without --steps, a batch run ends once the model has written\n"
      "                     nothing on standard output for K steps in a row\n"
      "                     (default 1000000)\n"
      "  --model PATH       model module to load (default: model.qor beside qorhost)\n"
      "  --snapshot FILE    take the steps of --steps (default 0), draw, save the picture\n"
      "                     in the format FILE's extension names (.png, .jpg, .bmp, ...)\n"
      "                     and exit; no window is shown\n"
      "  --snapshot-dir DIR take the N steps of --steps, saving one PNG per step as\n"
      "                     DIR/step-000001.png, step-000002.png, ...\n"
      "  --size WxH         size of the window and pictures (default 600x600)\n"
      "  --overlay          pictures show the overlay (directory, step, last analysis)\n"
      "  --no-overlay       the window starts with the overlay hidden (O shows it)\n"
      "  --quiet            no progress and no summary on standard error\n"
      "  -h, --help         show this text\n"
      "\n"
      "Standard output carries the model's own lines only. Progress (when standard error\n"
      "is a terminal) and a one-line summary go to standard error.\n"
      "\n"
      "Without --batch, --snapshot or --snapshot-dir qorhost opens a window on the model,\n"
      "after the steps of --steps if given. In the window:\n"
      "  S                  one step\n"
      "  Return             start or stop continuous stepping\n"
      "  Backspace          one step back (the model is made anew and replayed)\n"
      "  G 12 Return        go to step 12\n"
      "  N                  go to the first step of the next record\n"
      "  O                  show or hide the overlay\n"
      "  Ctrl+S             save the picture as snapshot-NNNN.png in DIR\n"
      "  H                  every key and mouse binding (the camera's among them)\n"
      "  Escape             close\n"
      "Pictures need an X display; where DISPLAY is not set, qorhost starts itself under\n"
      "xvfb-run (Debian packages xvfb and xauth).\n");
}
