/*
 * Reads a table with one plant per line, its name in the first cell and its angles in the cells
 * after it. The first line is judged to be a header or a plant, and in the latter case goes
 * through the same steps as the lines that follow. A map from plant name to line number, shared by
 * those steps, refuses repeated names.
 */
#include "study/import/wide_table.h"

#include <cmath>
#include <map>

#include "core/shown_text.h"
#include "study/import/delimited_text.h"
#include "study/file_reading.h"

namespace study {

namespace {

// Whether the first line names columns rather than giving a plant.
bool isHeader(const std::vector<std::string>& first, char delimiter) {
  bool counts = true;
  // Blank and missing cells decide nothing, and one word settles for a header. Numbers make a
  // header when each equals its place counted from 1 or from 0: "plant,1,2,3" and "plant,0,1,2"
  // are headers, "p1,137.5,140" is a plant.
  for (std::size_t i = 1; i < first.size(); ++i) {
    if (first[i].empty() || isMissing(first[i])) continue;
    const auto v = readDecimal(first[i], delimiter);
    if (!v) return true;
    counts = counts && (*v == static_cast<double>(i) || *v == static_cast<double>(i - 1));
  }
  return counts;
}

}  // namespace

std::vector<PlantSeries> readWideTable(const std::string& path, const std::string& groupColumn,
                                       const Notes& notes) {
  DelimitedReader reader(path, kTableLimit);
  const std::vector<std::string>& first = reader.header();
  // A group column can be found only by its name, so asking for one makes the first line a header
  // whatever its cells hold.
  const bool header = isHeader(first, reader.delimiter()) || !groupColumn.empty();
  int group = -1;
  if (!groupColumn.empty()) {
    for (std::size_t i = 1; i < first.size(); ++i)
      if (first[i] == groupColumn) group = static_cast<int>(i);
    if (group < 0)
      throw StudyError(path + ": no group column named " + core::shown(groupColumn) +
                       " in the header line");
  }
  std::vector<PlantSeries> plants;
  std::map<std::string, int> lines;  // plant -> its line
  auto add = [&](const TextLine& line) {
    const std::string at = path + ":" + std::to_string(line.number);
    const std::string& name = line.fields[0];
    if (name.empty()) throw StudyError(at + ": the plant name (first cell) is empty");
    const auto [it, added] = lines.try_emplace(name, line.number);
    if (!added)
      throw StudyError(at + ": plant " + core::shown(name) + " repeats that of line " +
                       std::to_string(it->second));
    PlantSeries plant{name, path, "", {}};
    if (group >= 0 && group < static_cast<int>(line.fields.size())) plant.group = line.fields[group];
    bool ended = false;
    int leftOut = 0;
    for (std::size_t i = 1; i < line.fields.size(); ++i) {
      // The group cell is passed over before the empty-cell test, so a plant without a group keeps
      // its angles.
      if (static_cast<int>(i) == group) continue;
      const std::string& cell = line.fields[i];
      // An empty cell ends the sequence, while a word such as NA is a gap within it. In
      // "p1,137,,140,NA" 137 is kept and two cells are counted as left out; cells after the end
      // are not parsed.
      if (cell.empty()) {
        ended = true;
        continue;
      }
      if (ended) {
        ++leftOut;
        continue;
      }
      DivergenceRow row;
      row.row = line.number;
      if (!isMissing(cell)) {
        const auto v = readDecimal(cell, reader.delimiter());
        if (!v || !std::isfinite(*v))
          throw StudyError(at + ": plant " + core::shown(name) + ": column " +
                           std::to_string(i + 1) + ": angle " + core::shown(cell) +
                           " is not a number");
        row.divergence = *v;
      }
      plant.rows.push_back(row);
    }
    if (leftOut > 0 && notes)
      notes(at + ": plant " + core::shown(name) + ": an empty cell ends its sequence, and " +
            std::to_string(leftOut) + (leftOut == 1 ? " value after it is" : " values after it are") +
            " left out");
    plants.push_back(std::move(plant));
  };
  // The reader has already taken the first line as its header, so a plant found there must be
  // added by hand, before the rest to keep the order.
  if (!header) add({1, first});
  for (TextLine line; reader.next(line);) add(line);
  if (plants.empty()) throw StudyError(path + ": no plant (the table has only its header line)");
  return plants;
}

}  // namespace study
