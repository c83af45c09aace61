/*
 * Records how an output was made, as a JSON file next to it or inside its folder. setCommandLine()
 * stores the program's arguments, and writeProvenance() later combines them with the time, the
 * seed and a digest of each input, turns the result into text and writes it atomically. The
 * arguments must be stored first, or the list is written empty. All text passes through
 * jsonString(), so paths and arguments with odd bytes still give valid JSON.
 */
#include "study/provenance.h"

#include <QCryptographicHash>

#include <ctime>
#include <filesystem>
#include <mutex>

#include "core/version.h"
#include "study/atomic_file.h"
#include "study/file_reading.h"
#include "study/messages.h"

namespace fs = std::filesystem;

namespace study {

namespace {

// Guards givenCommandLine, the only state shared between calls.
std::mutex commandLineMutex;
std::vector<std::string> givenCommandLine;

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte at once, so `s` must not be empty.
  const unsigned char c = b(0);
  std::size_t n;
  unsigned least;
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, and bytes above F4 only codes past 10FFFF, so
  // neither is accepted as a first byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  // The mask keeps the first byte's payload: 5 bits for a length of 2, 4 for 3 and 3 for 4. Each
  // following byte adds 6 more, so C3 A9 gives 3, then 3 * 64 + 41 = E9.
  unsigned code = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i) & 0x3F);
  }
  // Refuses what the byte ranges let through: overlong forms such as E0 80 80, which decodes to 0,
  // surrogates, and codes such as 110000 from F4 90 80 80.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

std::string hexByte(unsigned char c) {
  const char* const digits = "0123456789abcdef";
  return std::string("\\u00") + digits[c >> 4] + digits[c & 15];
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\n') {
      out += "\\n", ++i;
    } else if (c == '\t') {
      out += "\\t", ++i;
    } else if (c == '\r') {
      out += "\\r", ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += hexByte(c), ++i;
    } else if (const std::size_t n = utf8Length(text.substr(i)); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += hexByte(c), ++i;  // a byte that is not UTF-8
    }
  }
  return out + "\"";
}

std::string sha256OfFile(const std::string& path) {
  InputFile in(path, kInputFileLimit);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char piece[1 << 16];
  // Reads 64 KiB at a time, so memory use does not grow with the file. The last read may be short,
  // and gcount() gives what really arrived; a read of nothing ends the loop after adding no bytes.
  do {
    in.stream().read(piece, sizeof piece);
    hash.addData(piece, static_cast<int>(in.stream().gcount()));
  } while (in.stream().gcount() > 0);
  in.finish();
  return hash.result().toHex().toStdString();
}

// A missing path or a folder is recorded as such rather than treated as an error; only other paths
// are opened and hashed. The error code overload of status() keeps a missing file from throwing.
InputDigest digestInput(const NamedFile& input) {
  InputDigest d;
  d.role = input.role;
  d.path = input.path;
  std::error_code ec;
  const fs::file_status status = fs::status(input.path, ec);
  if (!fs::exists(status)) {
    d.kind = InputDigest::Kind::Missing;
  } else if (fs::is_directory(status)) {
    d.kind = InputDigest::Kind::Folder;
  } else {
    d.sha256 = sha256OfFile(input.path);
    d.bytes = fs::file_size(input.path, ec);
  }
  return d;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // Fills a local struct, unlike gmtime(), whose result is shared between callers.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string provenanceJson(const Provenance& p) {
  std::string out = "{\n  \"program\": \"qorstudy\",\n  \"version\": " + jsonString(core::kVersion) +
                    ",\n  \"command_line\": [";
  for (std::size_t i = 0; i < p.commandLine.size(); ++i)
    out += (i ? ", " : "") + jsonString(p.commandLine[i]);
  out += "],\n  \"working_directory\": " + jsonString(p.workingDirectory) +
         ",\n  \"date\": " + jsonString(p.date) + ",\n  \"seed\": " +
         (p.seed ? std::to_string(*p.seed) : std::string("null")) +
         ",\n  \"output\": " + jsonString(p.output) + ",\n  \"inputs\": [";
  for (std::size_t i = 0; i < p.inputs.size(); ++i) {
    const InputDigest& d = p.inputs[i];
    out += std::string(i ? "," : "") + "\n    {\"role\": " + jsonString(d.role) +
           ", \"path\": " + jsonString(d.path);
    if (d.kind == InputDigest::Kind::Missing)
      out += ", \"missing\": true}";
    else if (d.kind == InputDigest::Kind::Folder)
      out += ", \"folder\": true}";
    else
      out += ", \"bytes\": " + std::to_string(d.bytes) + ", \"sha256\": " + jsonString(d.sha256) + "}";
  }
  // Without inputs the bracket closes on the same line, as []; otherwise it goes on a line of its
  // own after the last entry.
  out += p.inputs.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string provenancePath(const std::string& output, OutputKind kind) {
  if (kind == OutputKind::Folder) return (fs::path(output) / "provenance.json").string();
  // Appended to the whole name, so a.png and a.pdf get separate records.
  return output + ".provenance.json";
}

std::vector<NamedFile> studyInputs(const StudyData& data) {
  return directoryInputs(data.dir, data.parameters.inFile);
}

std::vector<NamedFile> parameterInputs(const std::string& dir) {
  if (dir.empty()) return {};
  return {{(fs::path(dir) / "view.v").string(), "the model's parameter file"}};
}

std::vector<NamedFile> namedFiles(const std::vector<std::string>& paths, const std::string& role) {
  std::vector<NamedFile> out;
  for (const std::string& p : paths) out.push_back({p, role});
  return out;
}

void setCommandLine(int argc, const char* const* argv) {
  std::lock_guard<std::mutex> lock(commandLineMutex);
  // Copies the arguments, so argv need not outlive the call; a later call replaces them.
  givenCommandLine.assign(argv, argv + argc);
}

void writeProvenance(const std::string& output, OutputKind kind,
                     const std::vector<NamedFile>& inputs, std::optional<std::uint64_t> seed) {
  Provenance p;
  {
    // Held only for the copy, so that hashing large inputs does not block other threads.
    std::lock_guard<std::mutex> lock(commandLineMutex);
    p.commandLine = givenCommandLine;
  }
  std::error_code ec;
  // If the directory cannot be found, the error code overload gives an empty path instead of
  // throwing.
  p.workingDirectory = fs::current_path(ec).string();
  p.date = utcNow();
  p.seed = seed;
  p.output = output;
  // Inputs are read now, not when the study used them, so call this before anything changes them.
  for (const NamedFile& input : inputs) p.inputs.push_back(digestInput(input));
  writeFileAtomically(provenancePath(output, kind), provenanceJson(p));
}

}  // namespace study
