/*
 * Turns a delimited table with one row per organ into a series of divergences for each plant. The
 * columns are found first, by given or usual names; then each row is checked, converted and filed
 * under its plant, and last the rows of each plant are put in rank order if there is a rank
 * column. Bad input ends the reading with a StudyError that names the file and, for a bad row, its
 * line, so no partial result is returned.
 */
#include "long_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "delimited_text.h"
#include "number_text.h"

namespace study {

namespace {

// "Plant ID", "plant_id" and "PlantID" alike.
std::string normalized(const std::string& name) {
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  std::string out;
  for (const char c : name)
    if (c != ' ' && c != '_' && c != '-')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string columnList(const std::vector<std::string>& header) {
  std::string out;
  for (const std::string& h : header) out += (out.empty() ? "" : ", ") + ("'" + h + "'");
  return out;
}

// Index of the column named `given` (when set) or of the first header name among
// `variants`; -1 when there is none.
int findColumn(const std::vector<std::string>& header, const std::string& given,
               const std::vector<const char*>& variants) {
  // Header order decides, not the order of the variants: with both "Divergence" and "Angle"
  // present, whichever stands first in the table is taken.
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string h = normalized(header[i]);
    if (!given.empty()) {
      if (h == normalized(given)) return static_cast<int>(i);
      // A name that was given is the only one accepted; there is no falling back on the usual
      // names.
      continue;
    }
    for (const char* v : variants)
      if (h == v) return static_cast<int>(i);
  }
  return -1;
}

// Carries the rank next to the row only until the sorting is done; the returned series holds the
// rows alone.
struct RankedRow {
  double rank;
  DivergenceRow row;
};

}  // namespace

std::vector<PlantSeries> readLongTable(const std::string& path, const TableColumns& columns,
                                       const Notes& notes) {
  return readLongTable(readDelimitedTable(path), path, columns, notes);
}

std::vector<PlantSeries> readLongTable(const DelimitedTable& table, const std::string& path,
                                       const TableColumns& columns, const Notes& notes) {
  const auto& header = table.header;
  const int plantColumn =
      findColumn(header, columns.plant, {"plantid", "plant", "plantname"});
  const int angleColumn = findColumn(
      header, columns.angle,
      {"angles", "angle", "divergence", "divergences", "divergenceangle", "divergenceangles"});
  const int ageColumn = findColumn(header, columns.age, {"age", "ages"});
  const int rankColumn = findColumn(header, columns.rank, {"rank"});
  const int internodeColumn = findColumn(header, "", {"internodes", "internode"});

  // Builds the error and leaves the throwing to the caller. The usual names are shown only when no
  // name was given.
  auto missing = [&](const char* what, const std::string& given, const char* usual) {
    return StudyError(path + ": no " + what + " column" +
                      (given.empty() ? std::string(" (") + usual + ")" : " named '" + given + "'") +
                      "; the table has the columns " + columnList(header));
  };
  if (plantColumn < 0) throw missing("plant", columns.plant, "PlantID, Plant ID or plant");
  if (angleColumn < 0) throw missing("angle", columns.angle, "angles, angle or divergence");
  // Age and rank are optional, so their absence is an error only if the caller named the column.
  // Otherwise the index stays -1, which is tested before each use below.
  if (ageColumn < 0 && !columns.age.empty()) throw missing("age", columns.age, "");
  if (rankColumn < 0 && !columns.rank.empty()) throw missing("rank", columns.rank, "");

  // Remembers the plants in order of first appearance, which the map, sorted by name, would lose.
  // Rows of one plant need not be adjacent.
  std::vector<std::string> order;
  std::map<std::string, std::vector<RankedRow>> rows;
  for (const TextLine& line : table.rows) {
    const std::string where = path + ":" + std::to_string(line.number);
    // Must come before any field is read by column index, as a short row would be read past its
    // end.
    if (line.fields.size() != header.size()) {
      std::string message = where + ": " + std::to_string(line.fields.size()) +
                            " fields where the header has " + std::to_string(header.size());
      // Under a two-column header, "P1,165,5" splits into three fields, which is how a decimal
      // comma shows itself.
      if (table.delimiter == ',' && line.fields.size() > header.size())
        message += " (a decimal comma in a comma-separated table? write 165.5, or separate "
                   "the fields with ';')";
      throw StudyError(message);
    }
    const std::string& plant = line.fields[plantColumn];
    if (plant.empty()) throw StudyError(where + ": the plant field is empty");
    const std::string context = where + ": plant " + plant + ": ";
    auto number = [&](int column, const char* what) {
      const std::string& text = line.fields[column];
      const auto v = readDecimal(text, table.delimiter);
      // Infinities and NaN are refused along with unreadable text, so the ranks compared later are
      // always ordered.
      if (!v || !std::isfinite(*v))
        throw StudyError(context + what + " '" + text + "' is not a number");
      return *v;
    };

    DivergenceRow row;
    row.row = line.number;
    // A missing angle is allowed and leaves the row's divergence at its default, while an age or
    // rank must be a number wherever its column exists.
    if (!isMissing(line.fields[angleColumn])) row.divergence = number(angleColumn, "angle");
    if (ageColumn >= 0) row.age = number(ageColumn, "age");
    if (internodeColumn >= 0 && !isMissing(line.fields[internodeColumn]))
      number(internodeColumn, "internode");
    const double rank = rankColumn >= 0 ? number(rankColumn, "rank") : line.number;

    auto [it, added] = rows.try_emplace(plant);
    if (added) order.push_back(plant);
    it->second.push_back({rank, row});
  }

  std::vector<PlantSeries> plants;
  for (const std::string& name : order) {
    std::vector<RankedRow>& ranked = rows[name];
    if (rankColumn >= 0) {
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const RankedRow& a, const RankedRow& b) { return a.rank < b.rank; });
      for (std::size_t i = 1; i < ranked.size(); ++i)
        if (ranked[i].rank == ranked[i - 1].rank)
          throw StudyError(path + ":" + std::to_string(ranked[i].row.row) + ": plant " + name +
                           ": " + header[rankColumn] + " " + numberText(ranked[i].rank) +
                           " repeats that of line " +
                           std::to_string(ranked[i - 1].row.row));
    }
    PlantSeries plant{name, path, {}};
    for (const RankedRow& r : ranked) plant.rows.push_back(r.row);
    plants.push_back(std::move(plant));
  }
  // Said once per table, and only if the caller supplied somewhere to send it.
  if (internodeColumn >= 0 && notes)
    notes(path + ": column '" + header[internodeColumn] +
          "' is checked but not used: the model places organs by age, not by internode length");
  return plants;
}

}  // namespace study
