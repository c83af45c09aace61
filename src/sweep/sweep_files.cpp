#include "sweep_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "messages.h"

namespace sweep {

namespace {

std::atomic<unsigned> temporaries{0};

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  const std::size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temporary_ = dir + "." + name + ".tmp-" + std::to_string(getpid()) + "-" +
               std::to_string(temporaries.fetch_add(1));
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (!file_) fail("cannot be written", errno);
}

AtomicFile::~AtomicFile() {
  if (file_) std::fclose(file_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void AtomicFile::fail(const std::string& what, int error) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  std::remove(temporary_.c_str());
  temporary_.clear();
  throw study::StudyError(path_ + ": " + what + (error ? ": " + std::string(std::strerror(error)) : ""));
}

void AtomicFile::write(std::string_view text) {
  if (!file_) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail("writing failed", errno);
}

void AtomicFile::commit() {
  if (!file_) fail("writing failed", 0);
  if (std::fflush(file_) != 0) fail("writing failed", errno);
  if (fsync(fileno(file_)) != 0) fail("writing failed", errno);
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) fail("writing failed", errno);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot be renamed into place", errno);
  temporary_.clear();
}

void writeFileAtomically(const std::string& path, std::string_view text) {
  AtomicFile f(path);
  f.write(text);
  f.commit();
}

std::string readWholeFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw study::StudyError(path + ": is a directory, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw study::StudyError(path + ": cannot be read: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw study::StudyError(path + ": cannot be read");
  return text.str();
}

}  // namespace sweep
