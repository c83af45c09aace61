#include "host/parms.h"

#include <QFile>

namespace util {

namespace {

bool isComment(const QString& line) {
  return line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("//"));
}

}  // namespace

Parms::Parms(const QString& file, int verbosity) : file_(file), verbosity_(verbosity) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (verbosity_ > 0)
      err << "Parms::Parms:Error cannot open parameter file " << file << ": "
          << f.errorString() << "\n"
          << Qt::flush;
    return;
  }
  QTextStream in(&f);
  QString section;
  QString line;
  while (in.readLineInto(&line)) {
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t)) continue;
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
      section = t.mid(1, t.size() - 2).trimmed();
      continue;
    }
    const int colon = t.indexOf(QLatin1Char(':'));
    if (colon < 0) {
      if (verbosity_ > 1)
        err << "Parms::Parms:Warning line ignored in file " << file << ": " << t << "\n"
            << Qt::flush;
      continue;
    }
    values_[{section, t.left(colon).trimmed()}].append(t.mid(colon + 1).trimmed());
  }
  if (f.error() != QFileDevice::NoError) {
    if (verbosity_ > 0)
      err << "Parms::Parms:Error reading parameter file " << file << ": " << f.errorString()
          << "\n"
          << Qt::flush;
    values_.clear();
    return;
  }
  loaded_ = true;
}

Parms::~Parms() = default;

bool Parms::extractValues(const QString& section, const QString& key, QStringList& values) {
  const auto it = values_.find({section, key});
  if (it == values_.end()) {
    if (verbosity_ > 0 && loaded_)
      err << "Parms::operator():Error key [" << section << "]" << key << " not found in file "
          << file_ << "\n"
          << Qt::flush;
    return false;
  }
  values.append(it->second);
  return true;
}

bool Parms::lastValue(const QString& section, const QString& key, QString& text) {
  QStringList values;
  if (!extractValues(section, key, values)) return false;
  if (values.size() > 1 && verbosity_ > 1)
    err << "Parms::operator():Warning multiple value for key [" << section << "]" << key
        << ", last one used.\n"
        << Qt::flush;
  text = values.last();
  return true;
}

void Parms::reportUnreadable(const QString& section, const QString& key, const QString& text) {
  if (verbosity_ > 0)
    err << "Parms::operator():Error getting value for key [" << section << "]" << key
        << " value " << text << " in file " << file_ << "\n"
        << Qt::flush;
}

bool Parms::operator()(const QString& section, const QString& key, std::string& value) {
  QString text;
  if (!lastValue(section, key, text)) return false;
  value = text.toStdString();
  return true;
}

bool Parms::operator()(const QString& section, const QString& key, int& value) {
  QString text;
  if (!lastValue(section, key, text)) return false;
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok) {
    reportUnreadable(section, key, text);
    return false;
  }
  value = v;
  return true;
}

bool Parms::operator()(const QString& section, const QString& key, double& value) {
  QString text;
  if (!lastValue(section, key, text)) return false;
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) {
    reportUnreadable(section, key, text);
    return false;
  }
  value = v;
  return true;
}

}  // namespace util
