#pragma once
// Which kind of file a source is, told from its bytes: a spreadsheet (refused, with the
// command that exports it as CSV), a sequence file, a long or a wide table. JSON
// measures and folders of them are told by their name (source_import.h).

#include <string>


namespace study {

// In the order of the choices of import --format.
enum class SourceFormat { Auto, Long, Wide, Sequences };

// Throws StudyError when `path` is a spreadsheet (an Office Open XML or OpenDocument
// workbook, or an older binary one), by its first bytes or its name, naming what it is
// and the command that exports it as CSV. Nothing else of it is read.
void refuseSpreadsheet(const std::string& path);

// What `path` holds, from its first line that is not blank or a '#' comment:
//   - a sequence file's header ("1 VARIABLE", "VARIABLE 1 : REAL"), or blank-separated
//     numbers (or missing values) with no ',' or ';', tab-separated ones included:
//     Sequences;
//   - otherwise a delimited table: Wide when the cells of its first line after the
//     first are numbers (the column numbers of a header, or a headerless table's first
//     plant), but for the `groupColumn`; else Long.
// Throws StudyError as refuseSpreadsheet does, and when the file cannot be read.
SourceFormat detectFormat(const std::string& path, const std::string& groupColumn);

}  // namespace study
