#pragma once
// Reader of parameter files.
//
// The syntax is core/parameter_file.h's, which reads the lines: "[Section]" lines,
// "Key: value" entries, "#" and "//" comment lines. Names are case-sensitive. A key
// may repeat: extractValues lists every value in file order, and the readers use the
// last one. Lines end in a line feed, with or without a carriage return before it; a
// carriage return alone ends no line. A leading UTF-8 byte-order mark is skipped. Only
// a regular file of at most 16 MiB is read; anything else (a FIFO, a device, a
// directory) is as a missing file.
//
// At verbosity > 0 a missing or unreadable file, a missing key, an unreadable value
// and (reportUnusedKeys) a key nobody asked for each give one line on util::err; at
// verbosity > 1 a repeated key and a line that is no entry also give a warning.
// A reader that fails leaves its destination unchanged (the vector reader excepted:
// it keeps the components it managed to read).

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "host/vector.h"

namespace util {

class Parms {
 public:
  // A parameter file's text that is not read from a file (an edited copy, overrides),
  // with the name the messages give it.
  struct Text {
    QByteArray bytes;
    QString name;
  };

  Parms(const QString& file, int verbosity);
  // Reads `content` as the file `content.name` would be read.
  Parms(const Text& content, int verbosity);
  ~Parms();

  Parms(const Parms&) = delete;
  Parms& operator=(const Parms&) = delete;

  // Scalar readers: true when the key was found and its value read. Text is kept as
  // the file's bytes, so a file name in any encoding reaches the system unchanged.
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

  // One line for each key of a section already asked about that nobody asked for,
  // naming the nearest key that was asked for when one is close ("did you mean
  // alpha?"); after 20 such lines, one line says how many more there are.
  void reportUnusedKeys() const;

  int verbosityLevel() const { return verbosity_; }
  const QString& fileName() const { return file_; }
  // False when the file could not be opened or read.
  bool isLoaded() const { return loaded_; }

 private:
  // Which reader is asking: it decides the wording of the messages.
  enum class Reader { Text, Integer, Real, Vector };
  struct Entry {
    QStringList values;  // in file order
    QByteArray lastBytes;  // the last value as the file holds it
  };

  // The last value text of section/key (and its bytes), reporting a missing key or a
  // repeat; every reader comes through here.
  bool lastValue(const QString& section, const QString& key, Reader reader, QString& text,
                 QByteArray* bytes = nullptr);
  void reportUnreadable(const QString& section, const QString& key, const QString& text,
                        Reader reader);
  void load(const QByteArray& content);
  void say(const QString& line) const;

  QString file_;
  int verbosity_;
  bool loaded_ = false;
  std::map<std::pair<QString, QString>, Entry> values_;
  std::set<std::pair<QString, QString>> asked_;  // section and key of every query
  std::set<QString> askedSections_;
};

template <typename T>
bool Parms::operator()(const QString& section, const QString& key, T& value) {
  QString text;
  if (!lastValue(section, key, Reader::Vector, text)) return false;
  if (readValue(text, value)) return true;
  reportUnreadable(section, key, text, Reader::Vector);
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
