#include "options.h"

#include <QFile>
#include <QStringList>

#include "host/model.h"  // for host/viewer.h
#include "host/viewer.h"

namespace {

bool parseCount(const QByteArray& text, long long min, long long& value) {
  bool ok = false;
  const long long v = text.toLongLong(&ok, 10);
  if (!ok || v < min) return false;
  value = v;
  return true;
}

bool parseSize(const QByteArray& text, int& width, int& height) {
  const QList<QByteArray> parts = text.split('x');
  if (parts.size() != 2) return false;
  bool okW = false, okH = false;
  const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
  if (!okW || !okH || w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

// For messages only: the bytes as far as they are text.
QString shown(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }

// Key=Value of --set. The key is a name as view.v writes it before the colon.
bool parseOverride(const QByteArray& text, Options& o, QString& error) {
  const int equals = text.indexOf('=');
  const QByteArray key = equals < 0 ? QByteArray() : text.left(equals).trimmed();
  if (equals < 0 || key.isEmpty()) {
    error = QStringLiteral("--set needs Key=Value, for example --set alpha=2.5, not \"%1\"")
                .arg(shown(text));
    return false;
  }
  if (key.contains(':') || key.startsWith('[') || key.startsWith('#') ||
      key.startsWith("//")) {
    error = QStringLiteral("--set: \"%1\" is not a parameter name").arg(shown(key));
    return false;
  }
  const QByteArray value = text.mid(equals + 1).trimmed();
  if (value.contains('\n') || value.contains('\r')) {
    error = QStringLiteral("--set %1: a value is one line").arg(shown(key));
    return false;
  }
  o.overrides.emplace_back(key, value);
  return true;
}

}  // namespace

bool parseOptions(const QList<QByteArray>& args, Options& o, QString& error) {
  bool dirSeen = false;
  for (int i = 0; i < args.size(); ++i) {
    const QByteArray& a = args[i];
    // Options that take a value accept both "--opt value" and "--opt=value".
    QByteArray name = a, value;
    bool inlineValue = false;
    if (a.startsWith("--") && a.contains('=')) {
      name = a.left(a.indexOf('='));
      value = a.mid(a.indexOf('=') + 1);
      inlineValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        error = QStringLiteral("option %1 needs a value").arg(shown(name));
        return false;
      }
      value = args[++i];
      return true;
    };
    // A flag given a value ("--quiet=no") would otherwise be taken as set.
    auto flag = [&](bool& field) -> bool {
      if (inlineValue) {
        error = QStringLiteral("option %1 takes no value, not \"%2\"").arg(shown(name), shown(value));
        return false;
      }
      field = true;
      return true;
    };
    auto path = [&](QByteArray& field) -> bool {
      if (!takeValue()) return false;
      if (value.isEmpty()) {
        error = QStringLiteral("option %1 needs a file name, not an empty one").arg(shown(name));
        return false;
      }
      field = value;
      return true;
    };

    if (name == "--help" || name == "-h") {
      if (!flag(o.help)) return false;
    } else if (name == "--batch") {
      if (!flag(o.batch)) return false;
    } else if (name == "--quiet") {
      if (!flag(o.quiet)) return false;
    } else if (name == "--overlay") {
      if (!flag(o.overlay)) return false;
    } else if (name == "--no-overlay") {
      if (!flag(o.noOverlay)) return false;
    } else if (name == "--strict") {
      if (!flag(o.strict)) return false;
    } else if (name == "--keep-output") {
      if (!flag(o.keepOutput)) return false;
    } else if (name == "--steps") {
      if (!takeValue()) return false;
      if (!parseCount(value, 0, o.steps)) {
        error = QStringLiteral("--steps needs a whole number of 0 or more, not \"%1\"").arg(shown(value));
        return false;
      }
    } else if (name == "--idle") {
      if (!takeValue()) return false;
      if (!parseCount(value, 1, o.idle)) {
        error = QStringLiteral("--idle needs a whole number of 1 or more, not \"%1\"").arg(shown(value));
        return false;
      }
    } else if (name == "--model") {
      if (!path(o.modulePath)) return false;
    } else if (name == "--snapshot") {
      if (!path(o.snapshot)) return false;
    } else if (name == "--snapshot-dir") {
      if (!path(o.snapshotDir)) return false;
    } else if (name == "--output") {
      if (!path(o.output)) return false;
    } else if (name == "--set") {
      if (!takeValue() || !parseOverride(value, o, error)) return false;
    } else if (name == "--size") {
      if (!takeValue()) return false;
      if (!parseSize(value, o.width, o.height)) {
        error = QStringLiteral("--size needs WIDTHxHEIGHT, for example 800x800, not \"%1\"")
                    .arg(shown(value));
        return false;
      }
    } else if (a.startsWith('-') && a != "-") {
      error = QStringLiteral("unknown option %1").arg(shown(a));
      return false;
    } else {
      if (dirSeen) {
        error = QStringLiteral("only one model directory may be given, not also \"%1\"").arg(shown(a));
        return false;
      }
      if (a.isEmpty()) {
        error = QStringLiteral("the model directory is an empty name");
        return false;
      }
      o.modelDir = a;
      dirSeen = true;
    }
  }
  if (o.batch && o.wantsPictures()) {
    error = QStringLiteral("--batch runs without drawing; --snapshot and --snapshot-dir draw");
    return false;
  }
  // Without a step count the run would end only after the idle steps, a picture each.
  if (!o.snapshotDir.isEmpty() && o.steps < 0) {
    error = QStringLiteral("--snapshot-dir needs --steps N, the number of pictures");
    return false;
  }
  if (!o.snapshot.isEmpty() &&
      Viewer::pictureFormat(QFile::decodeName(o.snapshot), error).isEmpty())
    return false;
  if (o.keepOutput && !o.wantsPictures()) {
    error = QStringLiteral("--keep-output is for picture runs (--snapshot, --snapshot-dir); "
                           "batch and window runs always write the model's output file");
    return false;
  }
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
      "                     nothing on standard output for K steps in a row and the\n"
      "                     process has read nothing in them: its input is used up\n"
      "                     (default 1000000)\n"
      "  --set KEY=VALUE    run with VALUE for KEY instead of view.v's (repeatable);\n"
      "                     KEY must be a key view.v has (a key it lacks is refused,\n"
      "                     naming its keys); view.v itself is not changed\n"
      "  --output FILE      the model's results go to FILE instead of view.v's OutFile\n"
      "  --strict           take no step when making the model reported a problem\n"
      "  --model PATH       model module to load (default: model.qor beside qorhost)\n"
      "  --snapshot FILE    take the steps of --steps (default 0), draw, save the picture\n"
      "                     in the format FILE's extension names (.png, .jpg, .bmp, ...)\n"
      "                     and exit; no window is shown\n"
      "  --snapshot-dir DIR take the N steps of --steps, saving one PNG per step as\n"
      "                     DIR/step-000001.png, step-000002.png, ...\n"
      "  --keep-output      picture runs write the model's OutFile too (by default it\n"
      "                     goes to a temporary file, so pictures leave results alone)\n"
      "  --size WxH         size of the window and pictures (default 600x600)\n"
      "  --overlay          pictures show the overlay (directory, step, last analysis)\n"
      "  --no-overlay       the window starts with the overlay hidden (O shows it)\n"
      "  --quiet            no progress and no summary on standard error\n"
      "  -h, --help         show this text\n"
      "\n"
      "Standard output carries the model's own lines only. Progress (when standard error\n"
      "is a terminal), a one-line summary and every problem go to standard error.\n"
      "\n"
      "Exit status: 0 the run was clean; 3 it completed, but problems were reported on\n"
      "standard error (parameters, palette, input, output, results not all written);\n"
      "1 nothing could run; 2 a bad command line.\n"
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
      "Pictures need an X display; where DISPLAY is not set, qorhost starts a private\n"
      "Xvfb for the run (Debian package xvfb).\n");
}
