#include "host/palette.h"

#include <GL/gl.h>

#include <QByteArray>
#include <QList>

#include "host/err.h"
#include "host/model_file.h"

namespace util {

namespace {

constexpr Palette::Color kWhite = {255, 255, 255};
constexpr qint64 kRawSize = 3 * Palette::kSize;

// Parses "index red green blue" lines into the table; on failure tells which line.
bool parseText(const QByteArray& bytes, std::array<Palette::Color, Palette::kSize>& table,
               QString& problem) {
  const QList<QByteArray> lines = bytes.split('\n');
  int entries = 0;
  for (int n = 0; n < lines.size(); ++n) {
    const QByteArray line = lines[n].trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    int v[4] = {};
    // The number conversion stops at a NUL byte, which would read "0\0junk" as 0: a
    // line that holds one is no entry.
    bool ok = fields.size() == 4 && !line.contains('\0');
    for (int i = 0; ok && i < 4; ++i) {
      v[i] = fields[i].toInt(&ok, 10);
      ok = ok && v[i] >= 0 && v[i] <= 255;
    }
    if (!ok) {
      problem = QStringLiteral("line %1 is not \"index red green blue\" with values 0 to 255")
                    .arg(n + 1);
      return false;
    }
    table[v[0]] = {std::uint8_t(v[1]), std::uint8_t(v[2]), std::uint8_t(v[3])};
    ++entries;
  }
  if (entries == 0) problem = QStringLiteral("the file holds no colour entry");
  return entries > 0;
}

}  // namespace

Palette::Palette(std::string file) : file_(std::move(file)) {
  table_.fill(kWhite);
  const QString name = QString::fromStdString(file_);
  const ModelFile f = readModelFile(QByteArray::fromStdString(file_));
  if (f.outcome != ModelFile::Read) {
    if (f.outcome == ModelFile::CannotOpen)
      err << "Palette:Error cannot open palette file " << name << ": " << f.detail;
    else if (f.outcome == ModelFile::CannotRead)
      err << "Palette:Error reading palette file " << name << ": " << f.detail;
    else
      err << "Palette:Error palette file " << name << " " << f.problem();
    err << ", all colours are white\n" << Qt::flush;
    return;
  }
  const QByteArray& bytes = f.bytes;
  QString problem;
  // A raw table may begin with the bytes of a byte-order mark; a text may not.
  if (parseText(withoutByteOrderMark(bytes), table_, problem)) return;
  if (bytes.size() == kRawSize) {
    for (unsigned int i = 0; i < kSize; ++i)
      table_[i] = {std::uint8_t(bytes[3 * i]), std::uint8_t(bytes[3 * i + 1]),
                   std::uint8_t(bytes[3 * i + 2])};
    return;
  }
  table_.fill(kWhite);
  err << "Palette:Error in palette file " << name << ": " << problem
      << ", all colours are white\n"
      << Qt::flush;
}

Palette::~Palette() = default;

Palette::Color Palette::color(unsigned int index) const {
  return index < kSize ? table_[index] : kFallback;
}

void Palette::useColor(unsigned int index, double alpha) const {
  const Color c = color(index);
  glColor4d(c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

}  // namespace util
