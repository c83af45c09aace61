/*
 * Turns the model directory's parameter file into an edited copy and puts the palette beside it.
 * The file is read whole and parsed into lines; entries of the model's section are changed in
 * place, while the last value of each key is collected for the checks that follow. Nothing is
 * written until every edit has found its key and the output path has been compared with the
 * model's own files, so a refused edit leaves no copy behind. parameterValue looks up a single
 * value through the same reader and parser.
 */
#include "host/qorhost/parameter_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "core/parameter_file.h"
#include "host/model_file.h"

namespace {

// The model directory's own reader, bounded and never blocked by a FIFO: a file it
// would refuse cannot be copied either.
bool readFile(const QByteArray& path, QByteArray& text, QString& error) {
  const util::ModelFile f = util::readModelFile(path);
  if (f.outcome != util::ModelFile::Read) {
    error = QStringLiteral("cannot copy %1: it %2").arg(QString::fromLocal8Bit(path), f.problem());
    return false;
  }
  text = f.bytes;
  return true;
}

bool writeFile(const QByteArray& path, const QByteArray& text, QString& error) {
  // O_EXCL makes the call fail when the path exists, even as a dangling symbolic link, so the copy
  // cannot land on another file.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  QFile f;
  // flush belongs to the test because write may only fill QFile's buffer, and a full disk would
  // then show up here.
  if (fd < 0 || !f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) ||
      f.write(text) != text.size() || !f.flush()) {
    error = QStringLiteral("cannot write %1: %2")
                .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno)));
    // Only a descriptor that QFile did not take over is closed by hand; one it holds is closed by
    // QFile itself.
    if (fd >= 0 && !f.isOpen()) ::close(fd);
    return false;
  }
  return true;
}

// Which of the model directory's own files `outFile` (absolute) is, whatever name
// leads to it (./, a symbolic or a hard link), or nullptr.
const char* ownFileAt(const QByteArray& outFile, const QByteArray& modelDir,
                      const QByteArray& inFile) {
  struct stat out {};
  // An output file that does not exist yet cannot be one of the model's own, so a failed stat
  // counts as no match.
  if (outFile.isEmpty() || stat(outFile.constData(), &out) != 0) return nullptr;
  const std::pair<const char*, QByteArray> own[] = {
      {"input file", inFile}, {"parameter file", modelDir + "/view.v"},
      {"palette file", modelDir + "/pal.map"}};
  for (const auto& [what, name] : own) {
    struct stat st {};
    // Device and inode together identify a file: /m/in.csv and a hard link /tmp/x to it match
    // although their names differ.
    if (!name.isEmpty() && stat(name.constData(), &st) == 0 && st.st_dev == out.st_dev &&
        st.st_ino == out.st_ino)
      return what;
  }
  return nullptr;
}

QByteArray bytesOf(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

}  // namespace

bool parameterValue(const QByteArray& path, const QByteArray& key, QByteArray& value) {
  const util::ModelFile read = util::readModelFile(path);
  if (read.outcome != util::ModelFile::Read) return false;
  const core::ParameterFile file(std::string_view(read.bytes.constData(), read.bytes.size()));
  const std::string* found =
      file.lastValue(core::kModelSection, std::string_view(key.constData(), key.size()));
  // Left untouched when the key is missing.
  if (found) value = bytesOf(*found);
  return found != nullptr;
}

CopyOutcome writeParameterCopy(const QByteArray& modelDir, const QByteArray& viewCopy,
                               const QByteArray& paletteCopy, const ParameterEdits& edits,
                               QString& error) {
  QByteArray text;
  if (!readFile(modelDir + "/view.v", text, error)) return CopyOutcome::Failed;
  std::map<QByteArray, QByteArray> wanted;
  // A key given twice keeps its later value: OutFile=a followed by OutFile=b leaves b.
  for (const auto& [key, value] : edits.values) wanted[key] = value;

  // Only the model's section is edited: the model reads no other.
  core::ParameterFile copy(std::string_view(text.constData(), text.size()));
  std::map<QByteArray, bool> seen;
  std::map<QByteArray, QByteArray> lastValues;  // the last value of each key, as the copy has it
  for (std::size_t i = 0; i < copy.lines().size(); ++i) {
    const core::ParameterLine& line = copy.lines()[i];
    if (line.kind != core::ParameterLine::Entry || line.section != core::kModelSection) continue;
    const QByteArray key = bytesOf(line.key);
    QByteArray value = bytesOf(line.value);
    const auto w = wanted.find(key);
    const bool edited = w != wanted.end();
    if (edited) {
      value = w->second;
      seen[key] = true;
    }
    // Comes after the edit, so a relative path from the edits is taken against the model directory
    // too: with modelDir /m, InFile=in.csv becomes /m/in.csv.
    if (key.endsWith("File") && !value.isEmpty() && !value.startsWith('/'))
      value = modelDir + '/' + value;
    // A line whose value stays the same is not passed to setValue. When a changed value does not
    // fit, the edit is to blame only if the key was edited; otherwise the value grew by being made
    // absolute.
    if ((edited || value != bytesOf(line.value)) &&
        !copy.setValue(i, std::string_view(value.constData(), value.size()))) {
      error = QStringLiteral("--set %1: view.v's line %2 cannot hold the value \"%3\"")
                  .arg(QString::fromLocal8Bit(key))
                  .arg(i + 1)
                  .arg(QString::fromLocal8Bit(value));
      return edited ? CopyOutcome::BadEdit : CopyOutcome::Failed;
    }
    lastValues[key] = value;
  }
  // Keys not seen had no entry in the model's section. Passing over them would run the model as if
  // the edit had been made.
  for (const auto& [key, value] : wanted) {
    if (seen.count(key)) continue;
    QStringList known;
    for (const std::string& k : copy.keys(core::kModelSection)) known << QString::fromLocal8Bit(bytesOf(k));
    error = QStringLiteral("--set %1: %2/view.v has no key %1 (its keys: %3)")
                .arg(QString::fromLocal8Bit(key), QString::fromLocal8Bit(modelDir),
                     known.join(QStringLiteral(", ")));
    return CopyOutcome::BadEdit;
  }
  // For a missing key operator[] adds an empty value, which ownFileAt skips. Adding InFile
  // afterwards leaves this reference good, since std::map does not move its entries.
  const QByteArray& outFile = lastValues["OutFile"];
  if (const char* own = ownFileAt(outFile, modelDir, lastValues["InFile"])) {
    error = QStringLiteral("output file \"%1\" is the model's %2; it is left as it is and "
                           "the model is not run")
                .arg(QString::fromLocal8Bit(outFile), QLatin1String(own));
    return wanted.count("OutFile") ? CopyOutcome::BadEdit : CopyOutcome::Unusable;
  }
  if (!writeFile(viewCopy, bytesOf(copy.text()), error)) return CopyOutcome::Failed;

  struct stat st {};
  if (stat((modelDir + "/pal.map").constData(), &st) != 0) return CopyOutcome::Written;
  // A palette that is no regular file, or is too large, is the model's to report:
  // it gets a link to it.
  QByteArray palette;
  QString ignored;
  // The reason for a failed read is dropped, because the link below takes the place of the copy.
  if (!S_ISREG(st.st_mode) || !readFile(modelDir + "/pal.map", palette, ignored)) {
    // The target must be absolute, as modelDir is: a relative one would be resolved from the
    // link's own directory.
    if (symlink((modelDir + "/pal.map").constData(), paletteCopy.constData()) != 0) {
      error = QStringLiteral("cannot link %1/pal.map: %2")
                  .arg(QString::fromLocal8Bit(modelDir), QString::fromLocal8Bit(std::strerror(errno)));
      return CopyOutcome::Failed;
    }
    return CopyOutcome::Written;
  }
  return writeFile(paletteCopy, palette, error) ? CopyOutcome::Written : CopyOutcome::Failed;
}
