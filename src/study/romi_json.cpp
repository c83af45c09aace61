/*
 * Collects JSON files and reads one plant's angle list from each. A caller expands its paths with
 * jsonFiles, hands the result to plantNames, and then calls readRomiJson with the file and the
 * name at the same index. The functions share no state, so that common index is what ties a name
 * to its file. Input that is refused ends in a StudyError whose text begins with the path
 * concerned.
 */
#include "romi_json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "delimited_text.h"
#include "messages.h"

namespace fs = std::filesystem;

namespace study {

PlantSeries readRomiJson(const std::string& path, const std::string& name) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw StudyError(path + ": cannot be read");
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  // A null document means parsing failed, so the parser's message and byte offset are worth
  // showing; valid JSON of the wrong shape is refused separately below.
  if (doc.isNull())
    throw StudyError(path + ": not JSON (" + error.errorString().toStdString() + " at byte " +
                     std::to_string(error.offset) + ")");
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

  PlantSeries plant{name, path, {}};
  const QJsonArray list = angles.toArray();
  for (int i = 0; i < list.size(); ++i) {
    DivergenceRow row;
    row.row = i + 1;
    const QJsonValue v = list.at(i);
    // Numbers are stored as they stand in the file, without unit conversion. A JSON null, or a
    // string that isMissing accepts, leaves the divergence unset but still adds a row, so later
    // organs keep their position: [137.5, null, 140] gives rows 1, 2 and 3, with row 2 empty.
    if (v.isDouble() && std::isfinite(v.toDouble())) {
      row.divergence = v.toDouble();
    } else if (!(v.isNull() || (v.isString() && isMissing(v.toString().toStdString())))) {
      // A QJsonDocument holds an array or an object, so a lone value is wrapped in an array to be
      // printed: true appears as [true].
      const QString text = v.isString() ? "\"" + v.toString() + "\""
                                        : QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
      throw StudyError(path + ": plant " + name + ": angle " + std::to_string(i + 1) + " (" +
                       text.toStdString() + ") is not a number");
    }
    plant.rows.push_back(row);
  }
  return plant;
}

std::vector<std::string> jsonFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    // A path that is not a directory, even one that does not exist, passes through unchanged, and
    // readRomiJson reports it when the file cannot be opened.
    if (!fs::is_directory(p, ec)) {
      files.push_back(p);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(p, ec))
      if (entry.is_regular_file() && entry.path().extension() == ".json")
        found.push_back(entry.path().string());
    // Directory iteration has no specified order, so sorting makes the plant order repeatable. It
    // applies within one folder; the arguments themselves keep the order given.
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
    // Making the path absolute gives a bare file name a parent folder, the current directory.
    const std::string folder = fs::absolute(path).parent_path().filename().string();
    // Stems are counted first so that all files sharing one are renamed, the first included:
    // a/m.json, b/m.json and c/x.json become a, b and x.
    names.push_back(uses[stem] > 1 && !folder.empty() ? folder : stem);
  }
  return names;
}

}  // namespace study
