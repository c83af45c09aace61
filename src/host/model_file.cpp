/*
 * Carries the outcome of core's bounded file reading over into Qt types; problem() words it
 * afterwards for a message that already names the file.
 */
#include "host/model_file.h"

#include "core/bounded_file.h"

namespace util {

QString ModelFile::problem() const {
  switch (outcome) {
    case Read: return QString();
    case CannotOpen: return QStringLiteral("cannot be opened: ") + detail;
    case NotRegular: return QStringLiteral("is %1, not a regular file").arg(detail);
    case TooLarge:
      return QStringLiteral("is %1 bytes, more than the limit of 16 MiB").arg(detail);
    case CannotRead: return QStringLiteral("cannot be read: ") + detail;
  }
  return QString();
}

ModelFile readModelFile(const QByteArray& path) {
  const core::FileBytes read = core::readBoundedFile(path.toStdString(), kModelFileLimit);
  ModelFile f;
  // The cast holds only while both enumerations keep the same order; reordering one would give
  // failures the wrong words.
  f.outcome = static_cast<ModelFile::Outcome>(read.outcome);
  f.detail = QString::fromLocal8Bit(read.detail.c_str());
  // The size fits an int because the limit passed above is 16 MiB.
  if (read) f.bytes = QByteArray(read.bytes.data(), static_cast<int>(read.bytes.size()));
  return f;
}

QByteArray withoutByteOrderMark(const QByteArray& text) {
  return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

}  // namespace util
