#pragma once
// Lines of a delimited text table (CSV, TSV or a ';'-separated export): the delimiter
// taken from the header line, fields split with double-quote quoting, and numbers
// read with a decimal comma where the delimiter leaves the comma free.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace study {

struct TextLine {
  int number = 0;  // 1-based line number in the file
  std::vector<std::string> fields;
};

struct DelimitedTable {
  char delimiter = ',';
  std::vector<std::string> header;
  std::vector<TextLine> rows;  // blank lines left out
};

// Reads `path` (UTF-8, an optional byte-order mark, LF or CRLF line ends). The
// delimiter is a tab if the header holds one, else ';' if it holds one, else ','.
// Throws StudyError when the file cannot be read, is empty, or has a quote left open.
DelimitedTable readDelimitedTable(const std::string& path);

// Splits one line at `delimiter`, honouring double quotes ("a;b" and "" inside them);
// false when a quote is left open. Fields are trimmed of blanks outside the quotes.
bool splitFields(std::string_view line, char delimiter, std::vector<std::string>& fields);

// A numeric field: a decimal point, or, when the delimiter is not ',', a single decimal
// comma between digits ("165,5"). Nothing for anything else, "1,234.5" and "1,2,3"
// included.
std::optional<double> readDecimal(std::string_view text, char delimiter);

// True for a field that stands for a missing value: empty, NA, NaN, N/A, null, none
// (any case).
bool isMissing(std::string_view text);

}  // namespace study
