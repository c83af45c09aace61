/*
 * Turns delimited text into rows of fields and reads single fields as numbers or as missing.
 * readDelimitedTable() picks the delimiter from the header line, then passes each line that is not
 * blank to splitFields(). The delimiter stays in the table because readDecimal() needs it to tell
 * whether a comma can be a decimal sign. Rows keep their line number in the file, skipped lines
 * counted.
 */
#include "delimited_text.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "messages.h"
#include "number_text.h"

namespace study {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // std::getline leaves the '\r' of a CRLF line ending in place.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool allBlank(const std::vector<std::string>& fields) {
  for (const std::string& f : fields)
    if (!f.empty()) return false;
  return true;
}

}  // namespace

// Returns false when a quote is still open at the end of the line, so a quoted field cannot span
// lines. With ';', the line `a; "b;c" ;d` gives a, b;c and d.
bool splitFields(std::string_view line, char delimiter, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;   // inside quotes
  bool wasQuoted = false;  // the field had quotes: keep its blanks
  std::size_t i = 0;
  auto finish = [&] {
    fields.push_back(wasQuoted ? field : std::string(trimmed(field)));
    field.clear();
    wasQuoted = false;
  };
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote stands for one quote character, so it has to be tested before the closing
      // quote.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && std::string_view(trimmed(field)).empty()) {
      // A quote opens a quoted field only while the field is blank so far, and the blanks before
      // it are dropped; in 5" the quote is plain text.
      field.clear();
      quoted = wasQuoted = true;
    } else if (c == delimiter) {
      finish();
    } else if (!(wasQuoted && (c == ' ' || c == '\t' || c == '\r'))) {
      field += c;
    }
  }
  if (quoted) return false;
  // The last field has no delimiter after it; a line ending in one gets an empty last field.
  finish();
  return true;
}

DelimitedTable readDelimitedTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw StudyError(path + ": cannot be read");
  DelimitedTable table;
  std::string line;
  int number = 0;
  bool haveHeader = false;
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    ++number;
    // A UTF-8 byte order mark would otherwise become part of the first column's name.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (trimmed(line).empty()) continue;
    if (!haveHeader) {
      // Tab goes before semicolon and semicolon before comma, so the header "a;b,c" has two
      // columns, a and "b,c".
      table.delimiter = line.find('\t') != std::string::npos   ? '\t'
                        : line.find(';') != std::string::npos ? ';'
                                                               : ',';
    }
    if (!splitFields(line, table.delimiter, fields))
      throw StudyError(path + ":" + std::to_string(number) + ": a quote is not closed");
    if (!haveHeader) {
      table.header = fields;
      haveHeader = true;
      continue;
    }
    if (allBlank(fields)) continue;
    table.rows.push_back({number, fields});
  }
  // The loop ends alike at the end of the file and on a read error; bad() tells them apart.
  if (in.bad()) throw StudyError(path + ": cannot be read");
  if (!haveHeader) throw StudyError(path + ": the table is empty (no header line)");
  return table;
}

std::optional<double> readDecimal(std::string_view text, char delimiter) {
  text = trimmed(text);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return parseNumber(text);
  // A decimal comma must be the one separator in the text: with ';' as delimiter "165,5" reads as
  // 165.5, while "1,234.5" and "1,2,3" give nothing.
  if (delimiter == ',' || text.find(',', comma + 1) != std::string_view::npos ||
      text.find('.') != std::string_view::npos)
    return std::nullopt;
  const auto digit = [&](std::size_t i) {
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
  };
  // Digits are required on both sides, so ",5" and "5," are refused; testing for 0 first keeps
  // comma - 1 from wrapping round.
  if (comma == 0 || !digit(comma - 1) || !digit(comma + 1)) return std::nullopt;
  std::string point(text);
  point[comma] = '.';
  return parseNumber(point);
}

bool isMissing(std::string_view text) {
  text = trimmed(text);
  std::string lower;
  // The cast matters because std::tolower is undefined for negative char values, as bytes above
  // 127 can be.
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.empty() || lower == "na" || lower == "nan" || lower == "n/a" ||
         lower == "null" || lower == "none";
}

}  // namespace study
