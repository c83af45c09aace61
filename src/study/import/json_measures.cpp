/*
 * Turns the "angles" list of a JSON file into the rows of one plant. QJsonDocument decides what
 * the text means; JsonPositions scans the same bytes again, only to learn the line and column of
 * each element for messages. The two results are matched by index, so positions are used only when
 * both find the same number of elements. The two functions at the end prepare the calls: one
 * expands folders into files, the other picks a plant name for each file.
 */
#include "study/import/json_measures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include "core/shown_text.h"
#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "study/messages.h"

namespace fs = std::filesystem;

namespace study {

namespace {

// Where bytes of a JSON text are, for messages: the 1-based line and column (in
// characters) of each. The list's elements are found by a scan that trusts the text
// to be the JSON that QJsonDocument has read, yet never reads past its end.
class JsonPositions {
 public:
  explicit JsonPositions(const QByteArray& text)
      : text_(text.constData(), static_cast<std::size_t>(text.size())) {}

  struct Position {
    int line, column;
    std::string text() const { return std::to_string(line) + ":" + std::to_string(column); }
  };

  // Of the byte at `offset`.
  Position at(std::size_t offset) const { return at(std::vector<std::size_t>{offset}).front(); }

  // Of the bytes at `offsets`, which ascend: one pass over the text for all of them.
  std::vector<Position> at(const std::vector<std::size_t>& offsets) const {
    std::vector<Position> positions;
    positions.reserve(offsets.size());
    Position p{1, 1};
    std::size_t i = 0;
    for (const std::size_t offset : offsets) {
      for (; i < std::min(offset, text_.size()); ++i) {
        const unsigned char c = static_cast<unsigned char>(text_[i]);
        if (c == '\n') {
          ++p.line;
          p.column = 1;
        } else if ((c & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
          ++p.column;
        }
      }
      positions.push_back(p);
    }
    return positions;
  }

  // The offsets of the elements of the top-level object's "angles" list (the last one
  // when the key comes twice, as the reader takes it); empty when the key is written
  // with escapes or its value is no list.
  std::vector<std::size_t> angleOffsets() const {
    // For {"angles": [2.4, null]} the result is 12 and 17, the bytes where 2.4 and null start.
    // Only keys of the outermost object are compared, because value() steps over nested objects
    // whole.
    std::vector<std::size_t> found;
    std::size_t i = blank(0);
    if (i >= text_.size() || text_[i] != '{') return found;
    i = blank(i + 1);
    while (i < text_.size() && text_[i] == '"') {
      const std::size_t keyEnd = string(i);
      const bool angles = text_.substr(i, keyEnd - i) == "\"angles\"";
      i = blank(blank(keyEnd) + 1);  // past the colon
      if (angles && i < text_.size() && text_[i] == '[') {
        found.clear();
        std::size_t j = blank(i + 1);
        while (j < text_.size() && text_[j] != ']') {
          found.push_back(j);
          const std::size_t next = value(j);
          // value() does not move when it meets a separator where a value should start; without
          // this return the loop would add the same offset forever.
          if (next == j) return {};
          j = blank(next);
          if (j < text_.size() && text_[j] == ',') j = blank(j + 1);
        }
      }
      // i still stands on the value's first byte, also after an "angles" list was walked with j,
      // so value() skips the whole list here.
      i = blank(value(i));
      if (i < text_.size() && text_[i] == ',') i = blank(i + 1);
    }
    return found;
  }

 private:
  // strchr also finds the terminating zero of its set, so a zero byte in the text has to be
  // excluded by hand.
  std::size_t blank(std::size_t i) const {
    while (i < text_.size() && std::strchr(" \t\r\n", text_[i]) && text_[i] != 0) ++i;
    return i;
  }
  // Past the string that starts at i.
  std::size_t string(std::size_t i) const {
    // A backslash skips the byte after it, so \" does not end the string. On an unclosed string
    // the result lies beyond the text, so callers compare with size() before they index.
    for (++i; i < text_.size() && text_[i] != '"'; ++i)
      if (text_[i] == '\\') ++i;
    return i + 1;
  }
  // Past the value that starts at i.
  std::size_t value(std::size_t i) const {
    if (i >= text_.size()) return i;
    if (text_[i] == '"') return string(i);
    if (text_[i] == '{' || text_[i] == '[') {
      int depth = 0;
      for (; i < text_.size(); ++i) {
        const char c = text_[i];
        if (c == '"') {
          // Brackets inside strings must not count towards the depth. The - 1 makes up for the
          // loop's own ++i.
          i = string(i) - 1;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return i + 1;
        }
      }
      return i;
    }
    while (i < text_.size() && !std::strchr(",}] \t\r\n", text_[i])) ++i;
    return i;
  }

  std::string_view text_;
};

}  // namespace

PlantSeries readJsonMeasures(const std::string& path, const std::string& name) {
  const std::string bytes = readFileText(path, kJsonLimit);
  QJsonParseError error{};
  // fromRawData does not copy: text, and the view that positions takes of it, point into bytes,
  // which has to outlive both.
  const QByteArray text = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  const JsonPositions positions(text);
  if (doc.isNull())
    throw StudyError(path + ":" + positions.at(error.offset).text() + ": not JSON (" +
                     error.errorString().toStdString() + ")");
  if (!doc.isObject()) throw StudyError(path + ": the JSON is not an object with \"angles\"");
  const QJsonObject object = doc.object();
  if (!object.contains("angles")) {
    std::string keys;
    for (const QString& k : object.keys()) keys += (keys.empty() ? "" : ", ") + k.toStdString();
    throw StudyError(path + ": no \"angles\" list; the object has " +
                     (keys.empty() ? std::string("no keys") : "the keys " + keys));
  }
  const QJsonValue angles = object.value("angles");
  if (!angles.isArray()) throw StudyError(path + ": \"angles\" is not a list");

  PlantSeries plant{name, path, "", {}};
  const QJsonArray list = angles.toArray();
  std::vector<std::size_t> offsets = positions.angleOffsets();
  // When the scan and the reader disagree, as for a key written with escapes, messages go without
  // a position rather than with a wrong one, and line and column of the rows stay 0.
  if (offsets.size() != static_cast<std::size_t>(list.size())) offsets.clear();
  const std::vector<JsonPositions::Position> places = positions.at(offsets);
  for (int i = 0; i < list.size(); ++i) {
    DivergenceRow row;
    row.row = i + 1;
    std::string where;
    if (!places.empty()) {
      row.line = places[i].line;
      row.column = places[i].column;
      where = ":" + places[i].text();
    }
    const QJsonValue v = list.at(i);
    if (v.isDouble() && std::isfinite(v.toDouble())) {
      row.divergence = v.toDouble();
    } else if (!(v.isNull() || (v.isString() && isMissing(v.toString().toStdString())))) {
      // A QJsonDocument holds only an array or an object, so another value is wrapped in a list to
      // be printed: true comes out as [true].
      const QString text = v.isString() ? v.toString()
                                        : QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
      throw StudyError(path + where + ": plant " + core::shown(name) + ": angle " +
                       std::to_string(i + 1) + " (" + core::shown(text.toStdString()) +
                       ") is not a number");
    }
    // A missing angle still adds its row, with no divergence, so that later code sees the gap and
    // the numbering holds.
    plant.rows.push_back(row);
  }
  return plant;
}

std::vector<std::string> jsonFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    // A path that does not exist is no directory either, so it is passed on as a file.
    if (!fs::is_directory(p, ec)) {
      files.push_back(p);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(p, ec))
      if (entry.is_regular_file() && entry.path().extension() == ".json")
        found.push_back(entry.path().string());
    // Directory iteration has no fixed order. Sorting compares whole paths as text, so plant10
    // comes before plant2; folders given separately keep the order of `paths`.
    std::sort(found.begin(), found.end());
    if (found.empty()) throw StudyError(p + ": no .json file in this folder");
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::vector<std::string> plantNames(const std::vector<std::string>& files) {
  std::map<std::string, int> uses;
  for (const std::string& f : files) ++uses[fs::path(f).stem().string()];
  std::vector<std::string> names;
  for (const std::string& f : files) {
    const fs::path path(f);
    const std::string stem = path.stem().string();
    // The path is made absolute first, so that a bare "measures.json" still has a folder name. A
    // file directly in the root has none and keeps its stem.
    const std::string folder = fs::absolute(path).parent_path().filename().string();
    names.push_back(uses[stem] > 1 && !folder.empty() ? folder : stem);
  }
  return names;
}

}  // namespace study
