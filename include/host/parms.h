#pragma once
// Reader of parameter files.
//
// Syntax, line by line:
//   [Section]          starts a section
//   Key: value         an entry; the value is the rest of the line after the first
//                      colon, trimmed of blanks at both ends
//   # ... or // ...    a comment, as is a blank line
// Names are case-sensitive. A key may repeat: extractValues lists every value in
// file order, and the scalar readers use the last one.
//
// At verbosity > 0 a missing file, a missing key and an unreadable value each give
// one error line on util::err; at verbosity > 1 a repeated key also gives a warning.
// A reader that fails leaves its destination unchanged (the vector reader excepted:
// it keeps the components it managed to read).

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <map>
#include <string>
#include <utility>

#include "host/err.h"
#include "host/vector.h"

namespace util {

class Parms {
 public:
  Parms(const QString& file, int verbosity);
  ~Parms();

  Parms(const Parms&) = delete;
  Parms& operator=(const Parms&) = delete;

  // Scalar readers: true when the key was found and its value read.
  bool operator()(const QString& section, const QString& key, std::string& value);
  bool operator()(const QString& section, const QString& key, int& value);
  bool operator()(const QString& section, const QString& key, double& value);

  // Vector reader: whitespace-separated components, last value of a repeated key.
  template <typename T>
  bool operator()(const QString& section, const QString& key, T& value);

  // Appends every value text given for section/key, in file order; false when none.
  bool extractValues(const QString& section, const QString& key, QStringList& values);

  template <std::size_t N, typename T>
  bool readValue(const QString& text, Vector<N, T>& value);

  int verbosityLevel() const { return verbosity_; }
  const QString& fileName() const { return file_; }
  // False when the file could not be opened or read.
  bool isLoaded() const { return loaded_; }

 private:
  // The last value text of section/key, reporting a missing key or a repeat.
  bool lastValue(const QString& section, const QString& key, QString& text);
  void reportUnreadable(const QString& section, const QString& key, const QString& text);

  QString file_;
  int verbosity_;
  bool loaded_ = false;
  std::map<std::pair<QString, QString>, QStringList> values_;
};

template <typename T>
bool Parms::operator()(const QString& section, const QString& key, T& value) {
  QStringList values;
  if (!extractValues(section, key, values)) return false;
  if (values.size() > 1 && verbosity_ > 1)
    err << "Parms::operator():Warning multiple value for key [" << section << "]" << key
        << ", last one used.\n"
        << Qt::flush;
  if (readValue(values.last(), value)) return true;
  if (verbosity_ > 0)
    err << "Parms::operator():Error getting value for key [" << section << "]" << key
        << " value " << values.last() << "\n"
        << Qt::flush;
  return false;
}

// Reads up to N whitespace-separated numbers. Components the text does not reach keep
// their values; the read succeeds when every extraction made succeeded.
template <std::size_t N, typename T>
bool Parms::readValue(const QString& text, Vector<N, T>& value) {
  QString copy = text;
  QTextStream s(&copy, QIODevice::ReadOnly);
  s >> value[0];
  for (std::size_t i = 1; i < N && !s.atEnd(); ++i) s >> Qt::ws >> value[i];
  return s.status() == QTextStream::Ok;
}

}  // namespace util
