/*
 * Turns a text file of blank-separated angles into plants, one for each line that still holds
 * tokens once comments and headers are set aside. A line is first tested as a header, then cut at
 * '#' and split at blanks, and its tokens become the rows of one series in reading order. The
 * header test and the value parse share the same tokenizer and comment stripper, so they agree on
 * what a token is. A bad token or an unreadable line throws, and the plants read before it are not
 * returned.
 */
#include "study/import/sequence_file.h"

#include <cctype>
#include <cmath>

#include "core/line_reader.h"
#include "core/shown_text.h"
#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "study/number_text.h"

namespace study {

namespace {

std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const auto blank = [&](std::size_t k) {
    return line[k] == ' ' || line[k] == '\t' || line[k] == '\r' || line[k] == '\v' ||
           line[k] == '\f';
  };
  while (i < line.size()) {
    while (i < line.size() && blank(i)) ++i;
    const std::size_t start = i;
    while (i < line.size() && !blank(i)) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The nine-digit cap keeps an accepted count within a 32-bit int. Signs, points and the empty
// string are refused, so "1.5 VARIABLE" is no header.
bool isCount(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (const char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string withoutComment(const std::string& line) {
  const std::size_t hash = line.find('#');
  return hash == std::string::npos ? line : line.substr(0, hash);
}

}  // namespace

bool isSequenceHeader(const std::string& line) {
  const std::vector<std::string> t = tokens(withoutComment(line));
  if (t.size() == 2) {
    const std::string w = upper(t[1]);
    return isCount(t[0]) && (w == "VARIABLE" || w == "VARIABLES");
  }
  if (t.size() == 4) {
    const std::string type = upper(t[3]);
    return upper(t[0]) == "VARIABLE" && isCount(t[1]) && t[2] == ":" &&
           (type == "INT" || type == "REAL");
  }
  // "VARIABLE 1 :REAL" and "VARIABLE 1: REAL" are written too.
  std::string joined;
  // Joining the tokens makes the spacing around the colon irrelevant: VARIABLE, 1 and :REAL become
  // VARIABLE1:REAL, 14 characters, of which 8 are the word and 5 the tail, leaving "1" to be
  // tested as the count.
  for (const std::string& s : t) joined += upper(s);
  for (const char* type : {"INT", "REAL"}) {
    const std::string tail = std::string(":") + type;
    // The length test has to come first, because the offsets after it are unsigned subtractions;
    // it also demands at least one character between the word and the tail.
    if (joined.size() > 8 + tail.size() && joined.compare(0, 8, "VARIABLE") == 0 &&
        joined.compare(joined.size() - tail.size(), tail.size(), tail) == 0 &&
        isCount(joined.substr(8, joined.size() - 8 - tail.size())))
      return true;
  }
  return false;
}

std::vector<PlantSeries> readSequenceFile(const std::string& path) {
  InputFile file(path, kTableLimit);
  core::LineReader reader;
  std::string line;
  std::vector<PlantSeries> plants;
  for (;;) {
    std::istream& in = file.stream();
    if (!in.good()) break;
    const core::LineReader::Result r = reader.next(in, line);
    const std::string at = path + ":" + std::to_string(r.number);
    if (r.status == core::LineReader::Status::ReadError)
      throw StudyError(at + ": cannot be read: " + r.error);
    if (r.status != core::LineReader::Status::Line)
      throw StudyError(at + ": the line is longer than " +
                       std::to_string(core::LineReader::kMaxLine >> 20) + " MiB");
    // A failed read at the end of the file that left nothing in the line is the end itself. A last
    // line that holds text goes on to be parsed.
    if (in.fail() && line.empty() && in.eof()) break;
    if (isSequenceHeader(line)) continue;
    const std::vector<std::string> values = tokens(withoutComment(line));
    if (values.empty()) continue;
    PlantSeries plant{path + ":" + std::to_string(r.number), path, "", {}};
    plant.rows.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      DivergenceRow row;
      row.row = static_cast<int>(r.number);
      // A missing angle still gets its row, with no divergence set, so that the break in the
      // sequence reaches makeRecords.
      if (!isMissing(values[i])) {
        const auto v = parseNumber(values[i]);
        if (!v || !std::isfinite(*v))
          throw StudyError(at + ": value " + std::to_string(i + 1) + ", " +
                           core::shown(values[i]) + ", is not a number" +
                           (values[i].find(',') != std::string::npos
                                ? " (a comma: is this a CSV table? a sequence file separates "
                                  "its values by blanks)"
                                : ""));
        row.divergence = *v;
      }
      plant.rows.push_back(row);
    }
    plants.push_back(std::move(plant));
  }
  file.finish();
  if (plants.empty()) throw StudyError(path + ": no sequence (every line is blank, a comment or a header)");
  return plants;
}

}  // namespace study
