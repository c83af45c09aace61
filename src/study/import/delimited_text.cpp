/*
 * Reads a delimited table row by row and interprets its fields. The constructor takes the first
 * non-blank line as the header and fixes the delimiter from it; next() then passes over blank
 * rows. Both go through nextFields(), which joins physical lines until splitFields() finds the
 * quotes closed. The stream and the line buffer are kept in Source between calls, so rows can be
 * read in one forward pass. The number and missing-value helpers work on single fields and keep no
 * state.
 */
#include "study/import/delimited_text.h"

#include <cctype>
#include "core/line_reader.h"
#include "study/file_reading.h"
#include "study/messages.h"
#include "study/number_text.h"

namespace study {

namespace {

// The result is a view into the caller's characters. A carriage return is dropped at the end,
// which takes care of CRLF lines.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A row of bare delimiters such as ";;" counts as blank too.
bool allBlank(const std::vector<std::string>& fields) {
  for (const std::string& f : fields)
    if (!f.empty()) return false;
  return true;
}

}  // namespace

// One pass with two flags: quoted while inside quotes, wasQuoted from the opening quote to the
// field's end. With ';', the line a; "b;c" ;d gives a, b;c and d. On false, fields holds just the
// fields finished before the open quote.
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
      // The pair is tested before the single quote, or the first half of "" would close the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && std::string_view(trimmed(field)).empty()) {
      // Blanks before the opening quote are discarded. A quote after other text, as in 5"x, does
      // not get here and stays an ordinary character.
      field.clear();
      quoted = wasQuoted = true;
    } else if (c == delimiter) {
      finish();
    } else if (!(wasQuoted && (c == ' ' || c == '\t' || c == '\r'))) {
      field += c;
    }
  }
  if (quoted) return false;
  // The last field has no delimiter behind it. An empty line therefore gives one empty field, not
  // none.
  finish();
  return true;
}

struct DelimitedReader::Source {
  Source(const std::string& path, std::uint64_t limit) : file(path, limit) {}
  InputFile file;
  core::LineReader lines;
  std::string line;
};

DelimitedReader::DelimitedReader(const std::string& path, std::uint64_t limit)
    : path_(path), source_(std::make_unique<Source>(path, limit)) {
  // header_ is still empty here, which tells nextFields() to choose the delimiter from this line.
  TextLine first;
  if (!nextFields(first)) throw StudyError(path + ": the table is empty (no header line)");
  header_ = std::move(first.fields);
}

// Defined here because destroying the unique_ptr needs the complete Source.
DelimitedReader::~DelimitedReader() = default;

bool DelimitedReader::next(TextLine& row) {
  while (nextFields(row))
    if (!allBlank(row.fields)) return true;
  return false;
}

bool DelimitedReader::nextFields(TextLine& row) {
  std::istream& in = source_->file.stream();
  std::string& line = source_->line;
  std::string text;  // the row: its lines joined by the line breaks between them
  const bool header = header_.empty();
  auto read = [&]() -> bool {
    const core::LineReader::Result r = source_->lines.next(in, line);
    // text is empty just for the first line of a row, so a row over several lines keeps the number
    // of the line it starts on.
    if (text.empty()) row.number = static_cast<int>(r.number);
    if (r.status == core::LineReader::Status::ReadError) {
      // finish() comes first so that a problem of the file itself, such as its size bound, is the
      // one reported.
      source_->file.finish();
      throw StudyError(path_ + ":" + std::to_string(r.number) + ": cannot be read: " + r.error);
    }
    if (r.status != core::LineReader::Status::Line ||
        text.size() + line.size() > core::LineReader::kMaxLine)
      throw StudyError(path_ + ":" + std::to_string(row.number) + ": the row is longer than " +
                       std::to_string(core::LineReader::kMaxLine >> 20) + " MiB");
    return !(in.fail() && line.empty() && in.eof());
  };
  for (;;) {
    text.clear();
    if (!in.good() || !read()) {
      // The end of the stream may also be a failed or cut-off read; finish() throws then, so a
      // partial table does not pass for a whole one.
      source_->file.finish();
      return false;
    }
    if (!trimmed(line).empty()) break;
  }
  text = line;
  if (header)
    delimiter_ = text.find('\t') != std::string::npos   ? '\t'
                 : text.find(';') != std::string::npos ? ';'
                                                        : ',';
  // A quote left open goes on at the next line; only a line with a quote can close it.
  bool quote = true;
  // Each retry splits the joined text from its start. The inner loop gathers lines until one holds
  // a quote, which saves splitting again after lines that cannot close the field.
  while (!splitFields(text, delimiter_, row.fields)) {
    do {
      if (!in.good() || !read())
        throw StudyError(path_ + ":" + std::to_string(row.number) + ": a quote is not closed");
      // Line breaks inside a quoted field thus become a plain newline for LF and CRLF files alike.
      if (!text.empty() && text.back() == '\r') text.pop_back();  // a CRLF line end
      text += '\n';
      text += line;
      quote = line.find('"') != std::string::npos;
    } while (!quote);
  }
  return true;
}

DelimitedTable readDelimitedTable(const std::string& path, std::uint64_t limit) {
  DelimitedReader reader(path, limit);
  DelimitedTable table;
  table.delimiter = reader.delimiter();
  table.header = reader.header();
  // Moving from row is fine: the next read sets its number and clears its fields.
  for (TextLine row; reader.next(row);) table.rows.push_back(std::move(row));
  return table;
}

std::optional<double> readDecimal(std::string_view text, char delimiter) {
  text = trimmed(text);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return parseNumber(text);
  if (delimiter == ',' || text.find(',', comma + 1) != std::string_view::npos ||
      text.find('.') != std::string_view::npos)
    return std::nullopt;
  const auto digit = [&](std::size_t i) {
    // The bound covers a comma at the end ("5,"), and the cast is needed because isdigit is
    // undefined for negative char values.
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
  };
  // With ';' as delimiter, "165,5" becomes 165.5, while ",5" and "5," are refused.
  if (comma == 0 || !digit(comma - 1) || !digit(comma + 1)) return std::nullopt;
  std::string point(text);
  point[comma] = '.';
  return parseNumber(point);
}

bool isMissing(std::string_view text) {
  text = trimmed(text);
  std::string lower;
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.empty() || lower == "na" || lower == "nan" || lower == "n/a" ||
         lower == "null" || lower == "none";
}

}  // namespace study
