/*
 * Collects the rows of a table into one PlantSeries per plant. The PlantRows constructor settles
 * which column plays which role and refuses an unsuitable header before a row is looked at; add()
 * then checks one row and files it under its plant; plants() puts the rows in order and hands them
 * over. It is called once, after the last add(), because it empties the stored rows. Both
 * readLongTable functions run this sequence and differ only in where the rows come from. The first
 * bad row throws, so a table is taken whole or not at all.
 */
#include "study/import/long_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>

#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "core/shown_text.h"
#include "study/number_text.h"

namespace study {

using core::shown;

namespace {

// "Plant ID", "plant_id" and "PlantID" alike.
std::string normalized(const std::string& name) {
  // tolower needs the cast to unsigned char: where char is signed, a byte of a non-ASCII header is
  // negative, which it does not accept.
  std::string out;
  for (const char c : name)
    if (c != ' ' && c != '_' && c != '-')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The header's columns for a message: the first kListedColumns of them, and how many
// more there are, so that a header of any width makes a message of a line.
constexpr std::size_t kListedColumns = 20;

std::string columnList(const std::vector<std::string>& header) {
  std::string out;
  for (std::size_t i = 0; i < header.size() && i < kListedColumns; ++i)
    out += (out.empty() ? "" : ", ") + shown(header[i]);
  if (header.size() > kListedColumns)
    out += " and " + std::to_string(header.size() - kListedColumns) + " more";
  return out;
}

// Index of the column named `given` (when set) or of the header name among `variants`;
// -1 when there is none. Two columns that match (angles,angles; Plant ID,plant) are
// refused: which one holds the data cannot be known.
int findColumn(const std::vector<std::string>& header, const std::string& given,
               const std::vector<const char*>& variants, const std::string& path) {
  int found = -1;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string h = normalized(header[i]);
    bool match = false;
    // A given name replaces the usual ones instead of joining them, which is how the user settles
    // a header where several would match. It is normalized like the header; the variants are
    // compared as they stand, so they must be written in lower case without blanks, '_' or '-'.
    if (!given.empty()) {
      match = h == normalized(given);
    } else {
      for (const char* v : variants) match = match || h == v;
    }
    if (!match) continue;
    if (found >= 0)
      throw StudyError(path + ": columns " + shown(header[found]) + " and " +
                       shown(header[i]) + " both name the same data; rename one, or name "
                       "the column to use with its option");
    found = static_cast<int>(i);
  }
  return found;
}

// One row with its sort key; without a rank column the key is the line number and is not used for
// sorting.
struct RankedRow {
  double rank;
  DivergenceRow row;
};

// The plants of a table, taken row by row: what a row needs is kept (its angle, age and
// rank), not its text.
class PlantRows {
 public:
  PlantRows(const std::vector<std::string>& header, char delimiter, const std::string& path,
            const TableColumns& columns);
  void add(const TextLine& line);
  std::vector<PlantSeries> plants(const Notes& notes);

 private:
  std::vector<std::string> header_;
  char delimiter_;
  // A reference, so the caller's path must live as long as this object.
  const std::string& path_;
  // Indexes into the header and into the fields of each row; -1 for a column the table does not
  // have.
  int plantColumn_, angleColumn_, ageColumn_, rankColumn_, internodeColumn_, groupColumn_;
  // Plant names in the order of their first row, which rows_ cannot tell because a map sorts by
  // name.
  std::vector<std::string> order_;
  std::map<std::string, std::vector<RankedRow>> rows_;
  std::map<std::string, std::pair<std::string, int>> groups_;  // plant -> group, its line
};

PlantRows::PlantRows(const std::vector<std::string>& header, char delimiter,
                     const std::string& path, const TableColumns& columns)
    : header_(header), delimiter_(delimiter), path_(path) {
  plantColumn_ = findColumn(header, columns.plant, {"plantid", "plant", "plantname"}, path);
  angleColumn_ = findColumn(
      header, columns.angle,
      {"angles", "angle", "divergence", "divergences", "divergenceangle", "divergenceangles"},
      path);
  ageColumn_ = findColumn(header, columns.age, {"age", "ages"}, path);
  rankColumn_ = findColumn(header, columns.rank, {"rank"}, path);
  internodeColumn_ = findColumn(header, "", {"internodes", "internode"}, path);
  // A header column that happens to be called "group" is not picked up by itself: groups are read
  // only when the user names their column.
  groupColumn_ = columns.group.empty() ? -1 : findColumn(header, columns.group, {}, path);

  auto missing = [&](const char* what, const std::string& given, const char* usual) {
    return StudyError(path + ": no " + what + " column" +
                      (given.empty() ? std::string(" (") + usual + ")" : " named " + shown(given)) +
                      "; the table has the columns " + columnList(header));
  };
  if (plantColumn_ < 0) throw missing("plant", columns.plant, "PlantID, Plant ID or plant");
  if (angleColumn_ < 0) throw missing("angle", columns.angle, "angles, angle or divergence");
  // Age, rank and group are optional, so their absence is an error only when the user asked for
  // them by name. The name is then never empty, and the list of usual names can be left blank.
  if (ageColumn_ < 0 && !columns.age.empty()) throw missing("age", columns.age, "");
  if (rankColumn_ < 0 && !columns.rank.empty()) throw missing("rank", columns.rank, "");
  if (groupColumn_ < 0 && !columns.group.empty()) throw missing("group", columns.group, "");
  // One column in two roles (--plant-column angles --angle-column angles) is no table.
  const std::pair<const char*, int> roles[] = {{"plant", plantColumn_},
                                               {"angle", angleColumn_},
                                               {"age", ageColumn_},
                                               {"rank", rankColumn_},
                                               {"internode", internodeColumn_},
                                               {"group", groupColumn_}};
  // Each pair of roles is compared once, and absent columns (-1) are passed over. With the header
  // plant,angle,age and "age" given as the rank column, age and rank both have index 2 and the
  // table is refused.
  for (std::size_t a = 0; a < std::size(roles); ++a)
    for (std::size_t b = a + 1; b < std::size(roles); ++b)
      if (roles[a].second >= 0 && roles[a].second == roles[b].second)
        throw StudyError(path + ": column " + shown(header[roles[a].second]) + " is both the " +
                         roles[a].first + " and the " + roles[b].first + " column");
}

void PlantRows::add(const TextLine& line) {
  const auto& header = header_;
  const std::string where = path_ + ":" + std::to_string(line.number);
  // This must come before any field is read: the column indexes are known to fit the header, and
  // so fit the row only when both have the same number of fields.
  if (line.fields.size() != header.size()) {
    std::string message = where + ": " + std::to_string(line.fields.size()) +
                          " fields where the header has " + std::to_string(header.size());
    // Under the header plant,angle the row p1,165,5 has three fields instead of two, hence the
    // hint.
    if (delimiter_ == ',' && line.fields.size() > header.size())
      message += " (a decimal comma in a comma-separated table? write 165.5, or separate "
                 "the fields with ';')";
    throw StudyError(message);
  }
  const std::string& plant = line.fields[plantColumn_];
  if (plant.empty()) throw StudyError(where + ": the plant field is empty");
  const std::string context = where + ": plant " + shown(plant) + ": ";
  // Reads a field that must hold a number; infinities and NaN are refused as well, so no later
  // step has to deal with them.
  auto number = [&](int column, const char* what) {
    const std::string& text = line.fields[column];
    const auto v = readDecimal(text, delimiter_);
    if (!v || !std::isfinite(*v))
      throw StudyError(context + what + " " + shown(text) + " is not a number");
    return *v;
  };

  DivergenceRow row;
  row.row = line.number;
  // A missing angle keeps its row, without a divergence, so the gap stays visible to makeRecords.
  // Age and rank have no such way out: with an age column, each row that gets past here has an
  // age, and makeRecords relies on that when it looks at the first row only.
  if (!isMissing(line.fields[angleColumn_])) row.divergence = number(angleColumn_, "angle");
  if (ageColumn_ >= 0) row.age = number(ageColumn_, "age");
  // The value is read for its check alone and dropped.
  if (internodeColumn_ >= 0 && !isMissing(line.fields[internodeColumn_]))
    number(internodeColumn_, "internode");
  const double rank = rankColumn_ >= 0 ? number(rankColumn_, "rank") : line.number;

  auto [it, added] = rows_.try_emplace(plant);
  if (added) order_.push_back(plant);
  if (groupColumn_ >= 0) {
    const std::string& group = line.fields[groupColumn_];
    // The plant's first row sets its group and the line to quote; later rows are compared with it,
    // and an empty group differs from a named one.
    const auto [g, first] = groups_.try_emplace(plant, group, line.number);
    if (!first && g->second.first != group)
      throw StudyError(context + shown(header[groupColumn_]) + " " + shown(group) +
                       " differs from " + shown(g->second.first) + " on line " +
                       std::to_string(g->second.second) + ": a plant is in one group");
  }
  it->second.push_back({rank, row});
}

std::vector<PlantSeries> PlantRows::plants(const Notes& notes) {
  std::vector<PlantSeries> plants;
  for (const std::string& name : order_) {
    std::vector<RankedRow>& ranked = rows_[name];
    if (rankColumn_ >= 0) {
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const RankedRow& a, const RankedRow& b) { return a.rank < b.rank; });
      for (std::size_t i = 1; i < ranked.size(); ++i)
        if (ranked[i].rank == ranked[i - 1].rank)
          throw StudyError(path_ + ":" + std::to_string(ranked[i].row.row) + ": plant " +
                           shown(name) + ": " + shown(header_[rankColumn_]) + " " +
                           numberText(ranked[i].rank) + " repeats that of line " +
                           std::to_string(ranked[i - 1].row.row));
    }
    PlantSeries plant{name, path_, groupColumn_ >= 0 ? groups_[name].first : "", {}};
    plant.rows.reserve(ranked.size());
    for (const RankedRow& r : ranked) plant.rows.push_back(r.row);
    std::vector<RankedRow>().swap(ranked);  // the plant's rows are kept once
    plants.push_back(std::move(plant));
  }
  // Said once for the table, however many plants it has.
  if (internodeColumn_ >= 0 && notes)
    notes(path_ + ": column " + shown(header_[internodeColumn_]) +
          " is checked but not used: the model places organs by age, not by internode length");
  return plants;
}

}  // namespace

std::vector<PlantSeries> readLongTable(const std::string& path, const TableColumns& columns,
                                       const Notes& notes) {
  DelimitedReader reader(path, kTableLimit);
  PlantRows rows(reader.header(), reader.delimiter(), path, columns);
  // Rows are read and filed one at a time, so the text of the whole table is never held here.
  for (TextLine line; reader.next(line);) rows.add(line);
  return rows.plants(notes);
}

std::vector<PlantSeries> readLongTable(const DelimitedTable& table, const std::string& path,
                                       const TableColumns& columns, const Notes& notes) {
  PlantRows rows(table.header, table.delimiter, path, columns);
  // The line numbers come with the table; they end up in the messages and as the row numbers of
  // the divergences.
  for (const TextLine& line : table.rows) rows.add(line);
  return rows.plants(notes);
}

}  // namespace study
