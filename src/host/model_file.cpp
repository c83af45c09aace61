#include "model_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace util {

namespace {

QString kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a directory");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe (FIFO)");
  if (S_ISCHR(mode)) return QStringLiteral("a character device");
  if (S_ISBLK(mode)) return QStringLiteral("a block device");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("not a file");
}

// Outcome of the checks on what the name leads to; Read when it may be read.
ModelFile check(const struct stat& st) {
  ModelFile f;
  f.outcome = ModelFile::Read;
  if (!S_ISREG(st.st_mode)) {
    f.outcome = ModelFile::NotRegular;
    f.detail = kindOf(st.st_mode);
  } else if (st.st_size > kModelFileLimit) {
    f.outcome = ModelFile::TooLarge;
    f.detail = QString::number(static_cast<qint64>(st.st_size));
  }
  return f;
}

ModelFile failure(ModelFile::Outcome outcome, int error) {
  ModelFile f;
  f.outcome = outcome;
  f.detail = QString::fromLocal8Bit(std::strerror(error));
  return f;
}

}  // namespace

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
  // The name is looked at before it is opened, so that nothing but a regular file is
  // ever opened; the open file is checked again in case the name changed in between.
  struct stat st;
  if (::stat(path.constData(), &st) != 0) return failure(ModelFile::CannotOpen, errno);
  if (ModelFile f = check(st); f.outcome != ModelFile::Read) return f;
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failure(ModelFile::CannotOpen, errno);
  ModelFile f;
  if (::fstat(fd, &st) != 0) {
    f = failure(ModelFile::CannotRead, errno);
  } else {
    f = check(st);
  }
  if (f.outcome == ModelFile::Read) {
    // One byte more than the limit, to notice a file that grew past it meanwhile.
    f.bytes.resize(static_cast<int>(st.st_size < kModelFileLimit ? st.st_size + 1 : kModelFileLimit + 1));
    qint64 got = 0;
    for (;;) {
      if (got == f.bytes.size()) {
        if (got > kModelFileLimit) break;
        f.bytes.resize(static_cast<int>(std::min<qint64>(2 * got + 1, kModelFileLimit + 1)));
      }
      const ssize_t n = ::read(fd, f.bytes.data() + got, static_cast<size_t>(f.bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        f = failure(ModelFile::CannotRead, errno);
        break;
      }
      if (n == 0) break;
      got += n;
    }
    if (f.outcome == ModelFile::Read) {
      if (got > kModelFileLimit) {
        f.outcome = ModelFile::TooLarge;
        f.detail = QStringLiteral("at least %1").arg(got);
        f.bytes.clear();
      } else {
        f.bytes.resize(static_cast<int>(got));
      }
    }
  }
  ::close(fd);
  return f;
}

QByteArray withoutByteOrderMark(const QByteArray& text) {
  return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

}  // namespace util
