#include "study/import/source_format.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/line_reader.h"
#include "study/import/delimited_text.h"
#include "study/file_reading.h"
#include "study/import/sequence_file.h"
#include "study/number_text.h"

namespace fs = std::filesystem;

namespace study {

namespace {

std::string lowerExtension(const std::string& path) {
  std::string e = fs::path(path).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// The first `n` bytes of `path` (fewer when it is shorter).
std::string firstBytes(const std::string& path, std::size_t n) {
  InputFile in(path, kTableLimit);
  std::string bytes(n, '\0');
  in.stream().read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.stream().gcount()));
  return bytes;
}

bool contains(const std::string& bytes, const char* what) {
  return bytes.find(what) != std::string::npos;
}

}  // namespace

void refuseSpreadsheet(const std::string& path) {
  // A zip archive's first entry names what it holds: OpenDocument puts its "mimetype"
  // first, and a workbook saved by the usual office programs has its "[Content_Types]
  // .xml" or "xl/" parts within the first few kilobytes.
  const std::string bytes = firstBytes(path, 8192);
  const std::string ext = lowerExtension(path);
  const bool zip = bytes.compare(0, 4, "PK\x03\x04") == 0;
  const bool ole = bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0;
  std::string what;
  if (zip && contains(bytes, "application/vnd.oasis.opendocument.spreadsheet"))
    what = "an OpenDocument spreadsheet (.ods)";
  else if (zip && (contains(bytes, "xl/") || contains(bytes, "[Content_Types].xml")))
    what = "an Excel workbook (.xlsx)";
  else if (ole)
    what = "a binary Excel workbook (.xls)";
  else if (ext == ".xlsx" || ext == ".xlsm" || ext == ".ods" || ext == ".xls")
    what = "named as a spreadsheet (" + ext + ")";
  else if (zip)
    what = "a zip archive";
  if (what.empty()) return;
  const std::string stem = fs::path(path).stem().string();
  throw StudyError(path + ": is " + what + ", not a text table; export it as CSV and import "
                   "that: libreoffice --headless --convert-to csv --outdir csv " + path +
                   " (which writes csv/" + stem + ".csv, of the first sheet)");
}

SourceFormat detectFormat(const std::string& path, const std::string& groupColumn) {
  refuseSpreadsheet(path);
  std::string line;
  {
    InputFile in(path, kTableLimit);
    core::LineReader reader;
    for (;;) {
      if (!in.stream().good()) break;
      const core::LineReader::Result r = reader.next(in.stream(), line);
      if (r.status != core::LineReader::Status::Line) break;  // the reader says why
      const std::size_t hash = line.find('#');
      std::string text = hash == std::string::npos ? line : line.substr(0, hash);
      if (isSequenceHeader(line)) return SourceFormat::Sequences;
      if (text.find_first_not_of(" \t\r\v\f") != std::string::npos) break;
      line.clear();
      if (in.stream().eof()) break;
    }
  }
  if (line.find(',') == std::string::npos && line.find(';') == std::string::npos) {
    bool numbers = true, any = false;
    std::size_t i = 0;
    const std::string text = line.substr(0, line.find('#'));
    while (i < text.size()) {
      const std::size_t start = text.find_first_not_of(" \t\r\v\f", i);
      if (start == std::string::npos) break;
      std::size_t end = text.find_first_of(" \t\r\v\f", start);
      if (end == std::string::npos) end = text.size();
      const std::string token = text.substr(start, end - start);
      numbers = numbers && (parseNumber(token) || isMissing(token));
      any = true;
      i = end;
    }
    // Words without a delimiter are a header of one column, which the long table's
    // reader names; so is an empty file.
    if (numbers && any) return SourceFormat::Sequences;
  }
  // A first line whose cells after the first are all numbers is a wide table's: the
  // column numbers of its header, or its first plant. Any other header is a long
  // table's, which names the columns it lacks.
  DelimitedReader reader(path, kTableLimit);
  const std::vector<std::string>& header = reader.header();
  if (header.size() < 2) return SourceFormat::Long;
  for (std::size_t i = 1; i < header.size(); ++i) {
    if (header[i] == groupColumn || header[i].empty() || isMissing(header[i])) continue;
    if (!readDecimal(header[i], reader.delimiter())) return SourceFormat::Long;
  }
  return SourceFormat::Wide;
}

}  // namespace study
