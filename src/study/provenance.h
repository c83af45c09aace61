#pragma once
// Provenance beside every output of qorstudy: what made it, so that a result can be
// traced to the exact program and inputs.
//
// A file NAME gets NAME.provenance.json beside it, a folder OUT gets
// OUT/provenance.json; either is written atomically (atomic_file.h), after the output
// itself. It holds, as one JSON object:
//   program, version          "qorstudy" and core::kVersion
//   command_line              the arguments as given, the program's name first
//   working_directory         where the paths of the command line are relative to
//   date                      when it was written, UTC, ISO 8601 (2026-12-21T22:40:05Z)
//   seed                      the seed of the command's random numbers, or null
//   output                    the output's path as given
//   inputs                    per input file: role, path, bytes and sha256 (hex of
//                             SHA-256 of its bytes); a file that is not there has
//                             "missing": true, a folder "folder": true, neither digested
// Strings are JSON strings of the bytes given: valid UTF-8 passes, control characters,
// quotes and backslashes are escaped, and each byte that is not UTF-8 is \u00XX.
//
// Threading: setCommandLine once from main before any command; the rest is reentrant.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/output_check.h"
#include "study/measure/study_run.h"

namespace study {

enum class OutputKind { File, Folder };

struct InputDigest {
  std::string role;
  std::string path;
  enum class Kind { File, Missing, Folder } kind = Kind::File;
  std::uintmax_t bytes = 0;
  std::string sha256;  // lower-case hex, for a file
};

struct Provenance {
  std::vector<std::string> commandLine;
  std::string workingDirectory;
  std::string date;
  std::optional<std::uint64_t> seed;
  std::string output;
  std::vector<InputDigest> inputs;
};

// SHA-256 of `path`'s bytes, lower-case hex; read a piece at a time, a regular file
// only (file_reading.h). Throws StudyError when it cannot be read.
std::string sha256OfFile(const std::string& path);
// The digest of one input as the provenance gives it.
InputDigest digestInput(const NamedFile& input);

// Now, UTC, ISO 8601 to the second.
std::string utcNow();

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

// The provenance file's text (the object above, two-space indented, a newline at the end).
std::string provenanceJson(const Provenance& p);

// NAME.provenance.json, or OUT/provenance.json.
std::string provenancePath(const std::string& output, OutputKind kind);

// A study's inputs: its directory's view.v, input file, records.csv,
// divergences.csv and pal.map (output_check.h's directoryInputs).
std::vector<NamedFile> studyInputs(const StudyData& data);
// The view.v of `dir` (none when `dir` is empty: the bundled parameters).
std::vector<NamedFile> parameterInputs(const std::string& dir);

// `paths` as inputs of one role.
std::vector<NamedFile> namedFiles(const std::vector<std::string>& paths, const std::string& role);

// The program's arguments as given, for every provenance written afterwards.
void setCommandLine(int argc, const char* const* argv);

// Writes the provenance of `output`: the command line set, the working directory, now,
// and the digests of `inputs`. Throws StudyError when it cannot be written.
void writeProvenance(const std::string& output, OutputKind kind,
                     const std::vector<NamedFile>& inputs,
                     std::optional<std::uint64_t> seed = std::nullopt);

}  // namespace study
