// The module's entry point and the model's construction.

#include "model.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/err.h"

extern "C" __attribute__((visibility("default"))) Model* create_model(QObject* parent) {
  return new MyModel(parent);
}

namespace {

// A run whose input or output cannot be opened would otherwise produce nothing, or
// lose every result, without a word.
void reportOpenFailure(const char* what, const std::string& name, const char* mode) {
  const int e = errno;
  util::err << "MyModel: cannot open " << what << " file \"" << QString::fromStdString(name)
            << "\" for " << mode;
  if (e != 0) util::err << ": " << std::strerror(e);
  util::err << "\n" << Qt::flush;
}

}  // namespace

MyModel::MyModel(QObject* parent) : Model(parent), prims(), curPrim(0), palette("pal.map") {
  readParms();
  errno = 0;
  inFile.open(inFileName, std::ios::in);
  if (!inFile.is_open()) {
    reportOpenFailure("input", inFileName, "reading");
  } else if (std::error_code ec; std::filesystem::is_directory(inFileName, ec)) {
    // A directory opens but every read fails: it is as unusable as a missing file,
    // and is left in the same state.
    errno = EISDIR;
    reportOpenFailure("input", inFileName, "reading");
    inFile.close();
    inFile.setstate(std::ios::failbit);
  }
  errno = 0;
  outFile.open(outFileName, std::ios::out | std::ios::trunc);
  if (!outFile.is_open()) reportOpenFailure("output", outFileName, "writing");
  outFile << "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib" << std::endl;
  if (outFile.is_open() && !outFile.good()) reportWriteFailure();
}

// A full disk or a vanished file would otherwise lose every later record silently; a
// failed stream stays failed, so this is said once.
void MyModel::reportWriteFailure() const {
  util::err << "MyModel: cannot write to output file \"" << QString::fromStdString(outFileName)
            << "\"; the result records from here on are lost\n"
            << Qt::flush;
}

// The members close both files and release the primordia.
MyModel::~MyModel() = default;
