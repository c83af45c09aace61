/*
 * Loads a parameter file into a map from section and key to all values given, in file order, and
 * answers typed lookups from it. Each lookup passes through extractValues, which notes the section
 * and key as asked for; the last value wins, and the caller's variable is written only on success,
 * so a default set beforehand survives a failure. reportUnusedKeys compares the map with those
 * notes, so it belongs after the lookups: a key not yet asked for would be called unknown.
 */
#include "host/parms.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <vector>

#include "core/parameter_file.h"
#include "host/err.h"
#include "host/model_file.h"

namespace util {

namespace {

QString text(const QByteArray& bytes) { return QString::fromUtf8(bytes.constData(), bytes.size()); }
QString text(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
}

// A key as people write them: letters, digits and a few marks, not too long. Other
// "keys" are the left halves of lines of a file that is no parameter file at all
// (binary data), and are not worth a line each.
bool looksLikeAKey(const QString& key) {
  if (key.isEmpty() || key.size() > 64) return false;
  for (const QChar c : key)
    if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-') &&
        c != QLatin1Char('.'))
      return false;
  return true;
}

// An optional sign and at least one ASCII digit, of any length. This tells 3000000000, refused as
// an int for its size, from 12a, refused for its form.
bool isWholeNumber(const QString& text) {
  int i = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return false;
  return true;
}

// Why a value text is no number (or integer), in words for the reader of the message.
QString numberHint(const QString& text) {
  if (text.contains(QLatin1Char('#')) || text.contains(QLatin1String("//")))
    return QStringLiteral(" (a comment must stand on a line of its own)");
  if (text.contains(QLatin1Char(','))) {
    // "1,5" becomes "1.5", which converts and earns the hint; "1,2,3" becomes "1.2.3", which does
    // not, and gets none.
    QString pointed = text;
    bool ok = false;
    pointed.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok) return QStringLiteral(" (decimals are written with a point: %1)").arg(pointed);
  }
  return QString();
}

// Edit distance, with a change of case alone costing nothing: "Alpha" is "alpha".
int distance(const QString& a, const QString& b) {
  const QString x = a.toLower(), y = b.toLower();
  // One row of the table is enough: after round i, row[j] is the distance between the first i
  // characters of x and the first j of y. It starts as j, the insertions needed from an empty
  // text.
  std::vector<int> row(static_cast<size_t>(y.size()) + 1);
  for (int j = 0; j <= y.size(); ++j) row[j] = j;
  for (int i = 1; i <= x.size(); ++i) {
    int diagonal = row[0];
    row[0] = i;
    for (int j = 1; j <= y.size(); ++j) {
      const int above = row[j];
      // The cheapest of dropping a character, adding one, and keeping or replacing one. The last
      // needs the previous row's value at j - 1, already overwritten in row, hence diagonal. Two
      // swapped letters cost 2: "alhpa" against "alpha".
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
      diagonal = above;
    }
  }
  return row[y.size()];
}

constexpr int kUnusedKeysShown = 20;

}  // namespace

Parms::Parms(const QString& file, int verbosity) : file_(file), verbosity_(verbosity) {
  const ModelFile f = readModelFile(QFile::encodeName(file));
  if (f.outcome != ModelFile::Read) {
    say(QStringLiteral("Parameter file %1 %2; no parameter is read").arg(file, f.problem()));
    return;
  }
  load(f.bytes);
  loaded_ = true;
}

// The name serves messages only; no file is opened, so this way of loading cannot fail.
Parms::Parms(const Text& content, int verbosity) : file_(content.name), verbosity_(verbosity) {
  load(content.bytes);
  loaded_ = true;
}

Parms::~Parms() = default;

void Parms::load(const QByteArray& content) {
  if (!content.contains('\n') && content.contains('\r')) {
    say(QStringLiteral("Parameter file %1 has carriage returns but no line feeds: a carriage "
                       "return alone ends no line, so the whole file is one line and no key "
                       "is found in it")
            .arg(file_));
  }
  const core::ParameterFile parsed(std::string_view(content.constData(), content.size()));
  int number = 0;
  for (const core::ParameterLine& line : parsed.lines()) {
    // Counted before any line is skipped, so that messages give the line's place in the file, from
    // 1.
    ++number;
    if (line.kind == core::ParameterLine::Other) {
      if (verbosity_ > 1)
        say(QStringLiteral("Parameter file %1, line %2: \"%3\" is no \"Key: value\", section or "
                           "comment; it is ignored")
                .arg(file_)
                .arg(number)
                .arg(text(line.content)));
      continue;
    }
    if (line.kind != core::ParameterLine::Entry) continue;
    // A repeated key finds its existing entry: values grows by one while lastBytes is replaced, so
    // lastBytes and the last of values come from the same line.
    Entry& e = values_[{text(line.section), text(line.key)}];
    // The undecoded bytes are kept as well because fromUtf8 replaces invalid sequences: a file
    // name in another encoding could not be recovered from the decoded text.
    e.lastBytes = QByteArray(line.value.data(), static_cast<int>(line.value.size()));
    e.values.append(text(e.lastBytes));
  }
}

void Parms::say(const QString& line) const {
  if (verbosity_ > 0) err << line << "\n" << Qt::flush;
}

bool Parms::extractValues(const QString& section, const QString& key, QStringList& values) {
  askedSections_.insert(section);
  asked_.insert({section, key});
  const auto it = values_.find({section, key});
  if (it == values_.end()) {
    // When the file could not be read the constructor has reported that, and a message for each
    // key would only repeat it.
    if (loaded_)
      say(QStringLiteral("Parameter file %1, section [%2]: key %3 not found")
              .arg(file_, section, key));
    return false;
  }
  // Appends, so whatever the caller's list already held stays in front.
  values.append(it->second.values);
  return true;
}

bool Parms::lastValue(const QString& section, const QString& key, Reader reader, QString& text,
                      QByteArray* bytes) {
  QStringList values;
  if (!extractValues(section, key, values)) return false;
  if (values.size() > 1 && verbosity_ > 1) {
    // The vector reader's two messages are written letter for letter as they always
    // were: logs of stored runs are searched for them.
    if (reader == Reader::Vector)
      err << "Parms::operator():Warning multiple value for key [" << section << "]" << key
          << ", last one used.\n"
          << Qt::flush;
    else
      say(QStringLiteral("Parameter file %1, section [%2], key %3: given %4 times, the last "
                         "value is used")
              .arg(file_, section, key)
              .arg(values.size()));
  }
  // The list is not empty here: load creates an entry only together with its first value. For the
  // same reason at() below finds the key.
  text = values.last();
  if (bytes) *bytes = values_.at({section, key}).lastBytes;
  return true;
}

void Parms::reportUnreadable(const QString& section, const QString& key, const QString& text,
                             Reader reader) {
  // Tested here too because the vector message goes straight to err, past the test in say.
  if (verbosity_ <= 0) return;
  if (reader == Reader::Vector) {
    err << "Parms::operator():Error getting value for key [" << section << "]" << key
        << " value " << text << "\n"
        << Qt::flush;
    return;
  }
  QString expected = reader == Reader::Integer ? QStringLiteral("an integer")
                                               : QStringLiteral("a number");
  // Only digits and yet refused means too large or too small, so the message names the range
  // instead of asking for an integer.
  if (reader == Reader::Integer && isWholeNumber(text))
    expected = QStringLiteral("an integer from %1 to %2").arg(INT_MIN).arg(INT_MAX);
  // One arg call fills all six places at once, so a value that itself contains "%5" is shown as it
  // stands and not filled in.
  say(QStringLiteral("Parameter file %1, section [%2], key %3: value \"%4\" is not %5%6")
          .arg(file_, section, key, text, expected, numberHint(text)));
}

bool Parms::operator()(const QString& section, const QString& key, std::string& value) {
  QString text;
  QByteArray bytes;
  if (!lastValue(section, key, Reader::Text, text, &bytes)) return false;
  value = bytes.toStdString();
  return true;
}

bool Parms::operator()(const QString& section, const QString& key, int& value) {
  QString text;
  if (!lastValue(section, key, Reader::Integer, text)) return false;
  bool ok = false;
  // With base 10 fixed, 010 reads as ten and 0x10 is refused.
  const int v = text.toInt(&ok, 10);
  if (!ok) {
    reportUnreadable(section, key, text, Reader::Integer);
    return false;
  }
  value = v;
  return true;
}

bool Parms::operator()(const QString& section, const QString& key, double& value) {
  QString text;
  if (!lastValue(section, key, Reader::Real, text)) return false;
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) {
    reportUnreadable(section, key, text, Reader::Real);
    return false;
  }
  value = v;
  return true;
}

void Parms::reportUnusedKeys() const {
  if (verbosity_ <= 0) return;
  std::map<QString, int> unused;  // per section
  for (const auto& entry : values_) {
    const auto& [section, key] = entry.first;
    // Keys of a section that no lookup touched are passed over, since nothing shows whether they
    // are misspelt.
    if (asked_.count(entry.first) != 0 || askedSections_.count(section) == 0 ||
        !looksLikeAKey(key))
      continue;
    // Counts on past the limit: of 25 unknown keys 20 are named, and the loop at the end reports 5
    // more.
    if (++unused[section] > kUnusedKeysShown) continue;
    // The keys asked for, found or not, are the candidates: a misspelt key is usually
    // one that was asked for and not found.
    QString nearest;
    int best = INT_MAX;
    for (const auto& [otherSection, other] : asked_)
        if (otherSection == section) {
          const int d = distance(key, other);
          // Strictly less, so the first of equally near keys is suggested. At least one candidate
          // exists, as extractValues notes a section and its key together.
          if (d < best) best = d, nearest = other;
        }
    const QString line =
        QStringLiteral("Parameter file %1, section [%2]: unknown key %3 ignored").arg(file_, section, key);
    // Longer keys may differ more: up to 2 edits for a key of 8 characters or fewer, 4 for one of
    // 12. Beyond that a suggestion would be a guess.
    say(best <= std::max(2, static_cast<int>(key.size()) / 3)
            ? line + QStringLiteral("; did you mean %1?").arg(nearest)
            : line);
  }
  for (const auto& [section, count] : unused)
    if (count > kUnusedKeysShown)
      say(QStringLiteral("Parameter file %1, section [%2]: %3 more unknown keys ignored")
              .arg(file_, section)
              .arg(count - kUnusedKeysShown));
}

}  // namespace util
