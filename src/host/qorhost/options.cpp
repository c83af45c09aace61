/*
 * Turns the command line's bytes into an Options, or into one error message. declare binds every
 * option to a flag in Options or to text in Given. parseOptions first refuses what CLI11 would
 * read differently, then joins each value to its option, lets CLI11 parse, and at last converts
 * the text and checks which options go together. The first problem ends the work, and by then
 * Options may already hold some of the values.
 */
#include "host/qorhost/options.h"

#include <CLI/CLI.hpp>
#include <QFile>
#include <QStringList>
#include <memory>
#include <sstream>
#include <string>

#include "cli/help_format.h"
#include "host/model.h"  // for host/viewer.h
#include "host/viewer.h"

namespace {

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }


// Writes value only on success, so a refused text leaves the default in place. Empty text,
// trailing letters ("12abc") and numbers too large for long long all fail the conversion. With a
// min of 0, "-1" is refused, so a user cannot type the -1 that stands for no step count.
bool parseCount(const QByteArray& text, long long min, long long& value) {
  bool ok = false;
  const long long v = text.toLongLong(&ok, 10);
  if (!ok || v < min) return false;
  value = v;
  return true;
}

// Needs exactly two parts, each from 1 to 16384: "800x600" gives 800 and 600, while "800" has one
// part, "800x600x2" has three and "800x" has an empty second part that is no number. Neither
// result is written unless both are good.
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
  // Only the first equals sign divides, so "alpha=a=b" sets alpha to "a=b". Text with no equals
  // sign and text with a blank key, such as "=5", get the same message.
  const int equals = text.indexOf('=');
  const QByteArray key = equals < 0 ? QByteArray() : text.left(equals).trimmed();
  if (equals < 0 || key.isEmpty()) {
    error = QStringLiteral("--set needs Key=Value, for example --set alpha=2.5, not \"%1\"")
                .arg(shown(text));
    return false;
  }
  // A name stands before the colon in view.v, so text that holds a colon cannot be a whole name.
  if (key.contains(':') || key.startsWith('[') || key.startsWith('#') ||
      key.startsWith("//")) {
    error = QStringLiteral("--set: \"%1\" is not a parameter name").arg(shown(key));
    return false;
  }
  // An empty value is accepted: "alpha=" sets alpha to nothing. Trimming also takes line breaks
  // off the ends, so the next check meets only those inside the value.
  const QByteArray value = text.mid(equals + 1).trimmed();
  if (value.contains('\n') || value.contains('\r')) {
    error = QStringLiteral("--set %1: a value is one line").arg(shown(key));
    return false;
  }
  // A key given twice is stored twice, in order; nothing here decides between them.
  o.overrides.emplace_back(key, value);
  return true;
}


// The values as given, each checked after the parse in our own words.
struct Given {
  // An option left out and one given an empty value both leave an empty string here, so
  // parseOptions asks app.count which of the two it was.
  std::string steps, idle, size, model, snapshot, snapshotDir, output;
  std::vector<std::string> sets, dirs;
};

const char kDescription[] =
    "Loads a model module and runs it in DIR (default: the current directory), where\n"
    "the model finds its files (view.v, pal.map and the files they name).";

const char kFooter[] =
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
    "Xvfb for the run (Debian package xvfb).";

// Every option of qorhost, once: what it sets, and the line of --help that says it.
// Values are kept as text (bytes) and checked afterwards, so that the messages are
// ours and a path reaches the system as given.
void declare(CLI::App& app, Options& o, Given& g) {
  app.description(kDescription);
  app.footer(kFooter);
  // Drops CLI11's built-in help flag, which would end the parse with an exception; -h and --help
  // are declared below as a plain flag instead.
  app.set_help_flag();
  // Unknown arguments are collected rather than thrown, so that parseOptions can name them itself.
  app.allow_extras();
  // Must come before the options are added, since each takes its defaults at that moment. With
  // "--steps 3 --steps 5" the 5 holds.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.formatter(std::make_shared<cli::HelpFormat>("qorhost [options] [DIR]"));

  // Keeps every directory given, so that a second one can be refused by name instead of replacing
  // the first.
  app.add_option("DIR", g.dirs, "the model directory (default: the current directory)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--batch", o.batch, "run headless, with no window and no display");
  app.add_option("--steps", g.steps, "take exactly N steps, then end")->type_name("N");
  app.add_option("--idle", g.idle,
                 "without --steps, a batch run ends once the model has written nothing on "
                 "standard output for K steps in a row and the process has read nothing in "
                 "them: its input is used up (default 1000000)")
      ->type_name("K");
  // A vector option would otherwise go on taking the arguments after its value. Limiting it to one
  // leaves DIR alone in "--set alpha=2 DIR", and TakeAll gathers the values of repeated --set
  // options.
  app.add_option("--set", g.sets,
                 "run with VALUE for KEY instead of view.v's (repeatable); KEY must be a key "
                 "view.v has (a key it lacks is refused, naming its keys); view.v itself is "
                 "not changed")
      ->type_name("KEY=VALUE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--output", g.output,
                 "the model's results go to FILE instead of view.v's OutFile; never to the "
                 "model's own view.v, pal.map or input file")
      ->type_name("FILE");
  app.add_flag("--strict", o.strict, "take no step when making the model reported a problem");
  app.add_option("--model", g.model, "model module to load (default: model.qor beside qorhost)")
      ->type_name("PATH");
  app.add_option("--snapshot", g.snapshot,
                 "take the steps of --steps (default 0), draw, save the picture in the format "
                 "FILE's extension names (.png, .jpg, .bmp, ...) and exit; no window is shown")
      ->type_name("FILE");
  app.add_option("--snapshot-dir", g.snapshotDir,
                 "take the N steps of --steps, saving one PNG per step as "
                 "DIR/step-000001.png, step-000002.png, ...")
      ->type_name("DIR");
  app.add_flag("--keep-output", o.keepOutput,
               "picture runs write the model's OutFile too (by default it goes to a "
               "temporary file, so pictures leave results alone)");
  app.add_option("--size", g.size, "size of the window and pictures (default 600x600)")
      ->type_name("WxH");
  app.add_flag("--overlay", o.overlay, "pictures show the overlay (directory, step, last analysis)");
  app.add_flag("--no-overlay", o.noOverlay, "the window starts with the overlay hidden (O shows it)");
  app.add_flag("--quiet", o.quiet, "no progress and no summary on standard error");
  app.add_flag("--version", o.version, "print qorhost's version and end");
  app.add_flag("-h,--help", o.help, "show this text");
}

// The option of `app` that an argument names ("--steps" or "--steps=3"), or nullptr.
const CLI::Option* optionNamed(const CLI::App& app, const std::string& arg, std::string& name) {
  // Without an equals sign, find returns npos and the whole argument is the name. The name is set
  // even when no option is found.
  name = arg.substr(0, arg.find('='));
  // Words without a dash are not looked up, because the word "DIR" would match the positional of
  // that name.
  if (name.size() < 2 || name[0] != '-' || name == "-") return nullptr;
  return app.get_option_no_throw(name);
}

// CLI11 gives a flag an expected maximum of 0.
bool takesValue(const CLI::Option* option) { return option->get_expected_max() > 0; }

// What CLI11 would take otherwise than we always have: a flag given a value
// ("--quiet=no" would be read as false), and an option's missing value, which we name.
bool refusedBeforeParsing(const CLI::App& app, const std::vector<std::string>& args,
                          QString& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name;
    const CLI::Option* option = optionNamed(app, args[i], name);
    if (!option) continue;
    // The name is shorter than the argument only if there was an equals sign, so "--size=" counts
    // as having a value, an empty one.
    const bool inlineValue = name.size() < args[i].size();
    if (!takesValue(option) && inlineValue) {
      error = QStringLiteral("option %1 takes no value, not \"%2\"")
                  .arg(shown(bytes(name)), shown(bytes(args[i].substr(name.size() + 1))));
      return true;
    }
    if (takesValue(option) && !inlineValue) {
      if (i + 1 >= args.size()) {
        error = QStringLiteral("option %1 needs a value").arg(shown(bytes(name)));
        return true;
      }
      ++i;  // the value, whatever it looks like
    }
  }
  return false;
}

}  // namespace

// Fields whose options are not given keep what they held, so pass a fresh Options. --help and
// --version are ordinary flags here: the rest of the line is still checked, and "--help --steps x"
// fails.
bool parseOptions(const QList<QByteArray>& args, Options& o, QString& error) {
  CLI::App app("", "qorhost");
  Given g;
  declare(app, o, g);
  // "--opt value": a value that looks like an option is still the value, as it always
  // was. CLI11 is given "--opt=value", and an empty value apart (it reads "--opt=" as
  // no value at all).
  std::vector<std::string> given;
  for (const QByteArray& a : args) given.emplace_back(a.constData(), a.size());
  if (refusedBeforeParsing(app, given, error)) return false;
  std::vector<std::string> joined;
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::string name;
    const CLI::Option* option = optionNamed(app, given[i], name);
    // Flags, directories and unknown options go through as they are.
    if (!option || !takesValue(option)) {
      joined.push_back(given[i]);
      continue;
    }
    // The ++i stays inside the list because refusedBeforeParsing has already turned away an option
    // that ends the line without its value. Both loops must step over values in the same way for
    // this to hold.
    const std::string value =
        name.size() < given[i].size() ? given[i].substr(name.size() + 1) : given[++i];
    if (value.empty()) {
      joined.push_back(name);
      joined.emplace_back();
    } else {
      // The pair "--steps", "-5" becomes "--steps=-5", so the -5 reaches parseCount and is refused
      // there with our own message.
      joined.push_back(name + "=" + value);
    }
  }
  // CLI11 takes the arguments of a vector from its back, so the first one must stand last.
  std::vector<std::string> reversed(joined.rbegin(), joined.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    error = QString::fromLocal8Bit(e.what());
    return false;
  }
  // Returns on the first pass, so only the first unknown argument is named.
  for (const std::string& extra : app.remaining()) {
    error = QStringLiteral("unknown option %1").arg(shown(bytes(extra)));
    return false;
  }
  if (g.dirs.size() > 1) {
    error = QStringLiteral("only one model directory may be given, not also \"%1\"")
                .arg(shown(bytes(g.dirs[1])));
    return false;
  }
  if (!g.dirs.empty()) {
    // Reached by an argument of "", as a shell passes for a quoted variable that is not set.
    if (g.dirs[0].empty()) {
      error = QStringLiteral("the model directory is an empty name");
      return false;
    }
    o.modelDir = bytes(g.dirs[0]);
  }
  if (app.count("--steps") && !parseCount(bytes(g.steps), 0, o.steps)) {
    error = QStringLiteral("--steps needs a whole number of 0 or more, not \"%1\"").arg(shown(bytes(g.steps)));
    return false;
  }
  if (app.count("--idle") && !parseCount(bytes(g.idle), 1, o.idle)) {
    error = QStringLiteral("--idle needs a whole number of 1 or more, not \"%1\"").arg(shown(bytes(g.idle)));
    return false;
  }
  // An empty path in Options means that the option was not given. An empty name on the command
  // line is therefore refused; otherwise --snapshot with an empty value would quietly become a run
  // without pictures.
  const std::pair<const char*, std::pair<const std::string*, QByteArray*>> paths[] = {
      {"--model", {&g.model, &o.modulePath}},
      {"--snapshot", {&g.snapshot, &o.snapshot}},
      {"--snapshot-dir", {&g.snapshotDir, &o.snapshotDir}},
      {"--output", {&g.output, &o.output}},
  };
  for (const auto& [name, target] : paths) {
    if (!app.count(name)) continue;
    if (target.first->empty()) {
      error = QStringLiteral("option %1 needs a file name, not an empty one").arg(QLatin1String(name));
      return false;
    }
    *target.second = bytes(*target.first);
  }
  for (const std::string& set : g.sets)
    if (!parseOverride(bytes(set), o, error)) return false;
  if (app.count("--size") && !parseSize(bytes(g.size), o.width, o.height)) {
    error = QStringLiteral("--size needs WIDTHxHEIGHT, for example 800x800, not \"%1\"")
                .arg(shown(bytes(g.size)));
    return false;
  }
  // The checks from here on compare options with each other, so they must follow the copying of
  // the paths: wantsPictures reads snapshot and snapshotDir.
  if (o.batch && o.wantsPictures()) {
    error = QStringLiteral("--batch runs without drawing; --snapshot and --snapshot-dir draw");
    return false;
  }
  // Without a step count the run would end only after the idle steps, a picture each.
  if (!o.snapshotDir.isEmpty() && o.steps < 0) {
    error = QStringLiteral("--snapshot-dir needs --steps N, the number of pictures");
    return false;
  }
  // An empty format stops the run here, before any step has been spent on a picture that could not
  // be saved.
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

// The Options and Given serve only as targets for declare to bind to; nothing is parsed into them.
QString usage() {
  CLI::App app("", "qorhost");
  Options o;
  Given g;
  declare(app, o, g);
  return QString::fromLocal8Bit(app.help().c_str());
}
