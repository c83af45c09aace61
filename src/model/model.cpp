// The module's entry point and the model's construction: the parameters, then the
// input and output files.

#include "model/model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/output_lock.h"
#include "host/err.h"
#include "model/stream_text.h"

extern "C" __attribute__((visibility("default"))) Model* create_model(QObject* parent) {
  return new MyModel(parent);
}

namespace {

constexpr char kHeader[] = "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n";

QString quoted(const std::string& name) {
  return QStringLiteral("\"") + QString::fromStdString(name) + QStringLiteral("\"");
}

// A run whose input or output cannot be opened would otherwise produce nothing, or
// lose every result, without a word.
void reportOpenFailure(const char* what, const std::string& name, const char* mode, int error) {
  util::err << "MyModel: cannot open " << what << " file " << quoted(name) << " for " << mode;
  if (error != 0) util::err << ": " << std::strerror(error);
  util::err << "\n" << Qt::flush;
}

// A FIFO is a stream another program feeds or drains; opening it waits for that
// program, which would look like a hang without this line. It is news, not a problem,
// so it goes to standard error past util::err, whose lines count as problems.
void announceFifo(const char* what, const std::string& name, const char* other) {
  std::cerr << "MyModel: " << what << " file \"" << name << "\""
            << " is a named pipe (FIFO); waiting for a program to " << other << " it"
            << std::endl;
}

bool isFifo(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The file of the model's own that `out` is, whatever name leads to it (a relative
// path, a symbolic or a hard link), or nullptr.
const char* ownFileAt(const struct stat& out, const std::string& inFileName) {
  const std::pair<const char*, const char*> own[] = {
      {"input file", inFileName.c_str()}, {"parameter file", "view.v"}, {"palette file", "pal.map"}};
  for (const auto& [what, name] : own) {
    struct stat st;
    if (::stat(name, &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return what;
  }
  return nullptr;
}

// Cuts a regular file back to just after its last line end, so that it holds whole
// lines only. False when that could not be done.
bool cutToWholeLines(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char block[4096];
  off_t end = st.st_size;
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(sizeof block) ? end - sizeof block : 0;
    const ssize_t n = ::pread(fd, block, static_cast<size_t>(end - start), start);
    if (n != end - start) return false;
    for (ssize_t i = n; i > 0; --i)
      if (block[i - 1] == '\n') return ::ftruncate(fd, start + i) == 0;
    end = start;
  }
  return ::ftruncate(fd, 0) == 0;
}

QString lockHolder(int fd) { return QString::fromStdString(core::lockHolder(fd)); }

}  // namespace

MyModel::MyModel(QObject* parent) : Model(parent), prims(), curPrim(0), palette("pal.map") {
  readParms();
  openInput();
  openOutput();
  if (outFile.is_open()) {
    stream_text::writeLine(outFile, kHeader, sizeof kHeader - 1);
    if (!outFile.good()) reportWriteFailure();
  }
}

void MyModel::openInput() {
  if (isFifo(inFileName)) announceFifo("input", inFileName, "write to");
  errno = 0;
  inFile.open(inFileName, std::ios::in);
  struct stat st;
  if (!inFile.is_open()) {
    reportOpenFailure("input", inFileName, "reading", errno);
  } else if (::stat(inFileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A directory opens but every read fails: it is as unusable as a missing file,
    // and is left in the same state.
    reportOpenFailure("input", inFileName, "reading", EISDIR);
    inFile.close();
    inFile.setstate(std::ios::failbit);
  }
}

// The output file is opened (and created) without truncation first, so that nothing
// is emptied before the checks: it must not be one of the model's own files, and no
// other run may be writing it (an advisory lock, held while the model lives; see
// lockOutput).
void MyModel::openOutput() {
  // Unbuffered: each result line goes to the file in one write of its own, and a
  // failed write leaves nothing behind to be written later, after the cut below.
  outFile.rdbuf()->pubsetbuf(nullptr, 0);
  struct stat st;
  const bool exists = ::stat(outFileName.c_str(), &st) == 0;
  if (exists) {
    if (const char* own = ownFileAt(st, inFileName)) {
      util::err << "MyModel: output file " << quoted(outFileName) << " is the model's " << own
                << "; it is left as it is and no result record is written\n"
                << Qt::flush;
      outFile.setstate(std::ios::failbit);
      return;
    }
    if (S_ISFIFO(st.st_mode)) announceFifo("output", outFileName, "read from");
  }
  // Read and write for a file, to find its last whole record after a failed write;
  // write only for anything else: a FIFO opened for reading too would never see its
  // reader go, and would fill up and block instead.
  const int flags = O_CREAT | O_CLOEXEC | O_NOCTTY;
  outFd_ = ::open(outFileName.c_str(), (exists && !S_ISREG(st.st_mode) ? O_WRONLY : O_RDWR) | flags, 0666);
  if (outFd_ < 0 && errno == EACCES) outFd_ = ::open(outFileName.c_str(), O_WRONLY | flags, 0666);
  if (outFd_ < 0) {
    reportOpenFailure("output", outFileName, "writing", errno);
    outFile.setstate(std::ios::failbit);
    return;
  }
  if (::fstat(outFd_, &st) == 0 && S_ISREG(st.st_mode) && !core::lockOutput(outFd_)) {
    util::err << "MyModel: output file " << quoted(outFileName) << " is being written by "
              << lockHolder(outFd_) << "; this run leaves it alone and writes no result record\n"
              << Qt::flush;
    ::close(outFd_);
    outFd_ = -1;
    outFile.setstate(std::ios::failbit);
    return;
  }
  errno = 0;
  outFile.open(outFileName, std::ios::out | std::ios::trunc);
  if (!outFile.is_open()) {
    reportOpenFailure("output", outFileName, "writing", errno);
    return;
  }
  // A reader of a pipe that goes away must fail the writes, as a full disk does, not
  // end the run by SIGPIPE.
  if (::fstat(outFd_, &st) == 0 && S_ISFIFO(st.st_mode)) stream_text::failWithoutSignal(outFile);
}

// A full disk or a vanished file would otherwise lose every later record silently; a
// failed stream stays failed, so this is said once. The record being written when
// the write failed may be in the file in part: it is cut off.
void MyModel::reportWriteFailure() const {
  const bool cut = outFd_ >= 0 && cutToWholeLines(outFd_);
  util::err << "MyModel: cannot write to output file " << quoted(outFileName)
            << "; the result records from here on are lost"
            << (cut ? "; the file holds the whole records written before" : "") << "\n"
            << Qt::flush;
}

// The members close both files and release the primordia; the lock goes with the
// descriptor that holds it.
MyModel::~MyModel() {
  if (outFd_ >= 0) ::close(outFd_);
}
