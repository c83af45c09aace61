#pragma once
// Reading one of a model's small text files (the parameter file, the palette) whole,
// with the checks that keep a wrong name from hanging or exhausting the run.
//
// The rules are core/bounded_file.h's (regular files only, never blocking); the bound
// is 16 MiB: real files are a few kilobytes, and a file of gigabytes is the wrong file.

#include <QByteArray>
#include <QString>

namespace util {

// The largest model file read, 16 MiB.
constexpr qint64 kModelFileLimit = qint64(16) << 20;

struct ModelFile {
  // In the order of core::FileCheck::Outcome.
  enum Outcome { Read, CannotOpen, NotRegular, TooLarge, CannotRead };
  Outcome outcome = CannotOpen;
  // Read: the content.
  QByteArray bytes;
  // CannotOpen, CannotRead: the system's reason; NotRegular: what the file is
  // ("a directory", "a named pipe (FIFO)", ...); TooLarge: its size in bytes.
  QString detail;

  // The whole reason in words that follow the file's name: "is a directory, not a
  // regular file", "is 20971520 bytes, more than the limit of 16 MiB", ...
  QString problem() const;
};

// Reads the file at `path` (the name's bytes, as given to the system).
ModelFile readModelFile(const QByteArray& path);

// The text without a leading UTF-8 byte-order mark, which some editors write.
QByteArray withoutByteOrderMark(const QByteArray& text);

}  // namespace util
