/*
 * Refuses output paths that collide with an input, with each other or with a file another run has
 * locked, and holds a directory's lock for an object's lifetime. checkOutputs compares identities
 * first and then probes the lock through a read-only descriptor, so it neither creates nor changes
 * an output. DirectoryLock does create its lock file, and keeps the descriptor open until it is
 * destroyed.
 */
#include "study/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <tuple>

#include "core/output_lock.h"
#include "core/shown_text.h"
#include "study/messages.h"

namespace fs = std::filesystem;

namespace study {

namespace {

// An existing file has an empty name, so a directory itself never equals a missing file inside it.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // for a file that does not exist: its name in that directory
  bool operator==(const Identity& o) const {
    return std::tie(device, inode, name) == std::tie(o.device, o.inode, o.name);
  }
};

// A missing "out/new.csv" is identified by the directory out plus "new.csv". There is no identity
// when the path ends in a slash or its directory cannot be examined.
std::optional<Identity> identityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return Identity{st.st_dev, st.st_ino, ""};
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || ::stat(dir.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino, name};
}

std::string described(const NamedFile& f) {
  return (f.role.empty() ? std::string() : f.role + " ") + core::shown(f.path);
}

}  // namespace

void checkOutputs(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
  std::vector<std::optional<Identity>> seen;
  for (const NamedFile& out : outputs) {
    const std::optional<Identity> id = identityOf(out.path);
    if (!id) {
      // The empty entry keeps seen parallel to outputs, whose role is looked up by the same index
      // below.
      seen.push_back(id);
      continue;
    }
    for (const NamedFile& in : inputs)
      if (identityOf(in.path) == id)
        throw StudyError(out.path + ": is " + described(in) +
                         ", which this run reads; write the output elsewhere");
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (seen[i] == id)
        throw StudyError(out.path + ": is also the output " + described(outputs[i]) +
                         "; give each output its own file");
    seen.push_back(id);
    // O_NONBLOCK keeps the open from waiting on a named pipe. An output that cannot be opened,
    // such as one not yet made, has no lock to test.
    const int fd = ::open(out.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    const bool locked = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && core::outputLocked(fd);
    // The holder is looked up before the descriptor is closed.
    const std::string holder = locked ? core::lockHolder(fd) : "";
    ::close(fd);
    if (locked)
      throw StudyError(out.path + ": is being written by " + holder +
                       "; wait for it to end, or write elsewhere");
  }
}

std::vector<NamedFile> directoryInputs(const std::string& dir, const std::string& inFile) {
  const fs::path d(dir);
  const fs::path in(inFile);
  return {{(d / "view.v").string(), "the model's parameter file"},
          {(in.is_absolute() ? in : d / in).string(), "the model's input file"},
          {(d / "records.csv").string(), "the records' plant names"},
          {(d / "divergences.csv").string(), "the divergences as imported"},
          {(d / "pal.map").string(), "the model's palette"}};
}

DirectoryLock::DirectoryLock(const std::string& dir, Kind kind) {
  const std::string path = (fs::path(dir) / kFileName).string();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0)
    throw StudyError(path + ": cannot be opened to lock " + dir + ": " + std::strerror(errno));
  if (kind == Sole ? core::lockOutput(fd_) : core::shareOutput(fd_)) return;
  // A constructor that throws gets no destructor call, so the descriptor is closed here by hand
  // once the holder is known.
  const std::string holder = core::lockHolder(fd_);
  ::close(fd_);
  throw StudyError(dir + ": is being written by " + holder +
                   "; wait for it to end, or write elsewhere");
}

DirectoryLock::~DirectoryLock() { ::close(fd_); }

}  // namespace study
