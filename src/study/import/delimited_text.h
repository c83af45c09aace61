#pragma once
// Lines of a delimited text table (CSV, TSV or a ';'-separated export): the delimiter
// taken from the header line, fields split with double-quote quoting, and numbers
// read with a decimal comma where the delimiter leaves the comma free.

#include <cstdint>
#include <memory>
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

// The rows of `path` one at a time, so that a table of any length needs the memory of
// one row (UTF-8, an optional byte-order mark, LF or CRLF line ends). The delimiter is
// a tab if the header holds one, else ';' if it holds one, else ','. A quoted field may
// hold line breaks; a row (its lines together) is at most core::LineReader::kMaxLine
// bytes. Throws StudyError when the file cannot be read (see study/file_reading.h; at
// most `limit` bytes), is empty, has a quote left open or a row that is too long.
class DelimitedReader {
 public:
  DelimitedReader(const std::string& path, std::uint64_t limit);
  ~DelimitedReader();
  DelimitedReader(const DelimitedReader&) = delete;
  DelimitedReader& operator=(const DelimitedReader&) = delete;

  char delimiter() const { return delimiter_; }
  const std::vector<std::string>& header() const { return header_; }
  // The next row that is not blank; false at the end of the file.
  bool next(TextLine& row);

 private:
  struct Source;
  std::string path_;
  std::unique_ptr<Source> source_;
  char delimiter_ = ',';
  std::vector<std::string> header_;
  // The next row's fields and line; false at the end.
  bool nextFields(TextLine& row);
};

// The whole table of `path` at once (a table known to be small, such as records.csv).
DelimitedTable readDelimitedTable(const std::string& path, std::uint64_t limit);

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
