#pragma once
// Outputs checked before anything is written: an output is refused when it is one of
// the command's inputs, when two outputs are one file, or when another run (a qorhost
// writing its results, another sweep) holds the output's lock (core/output_lock.h).
// Files are compared by device and inode, so that another spelling, a symbolic link or
// a hard link is seen through; an output that does not exist yet is compared by its
// directory's device and inode and its name.

#include <string>
#include <vector>

namespace study {

struct NamedFile {
  std::string path;
  std::string role;  // "the model's input file", "--summary", ... for the message
};

// Throws StudyError "OUTPUT: ..." naming the file it collides with.
void checkOutputs(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

// The files a run of a model directory reads, which no output may replace: its
// view.v, input file (`inFile` as view.v names it), records.csv and pal.map.
std::vector<NamedFile> directoryInputs(const std::string& dir, const std::string& inFile);

// A directory that one run writes at a time (a sweep's OUT): held through the lock of
// its file DIR/.lock (made when missing), as core/output_lock.h locks a model's output.
// Shared holders (the tasks of one job array) may hold it together, but not while a
// sole holder does. The lock ends with the object, or with the process.
class DirectoryLock {
 public:
  enum Kind { Sole, Shared };
  // Throws StudyError naming the run that holds the lock, or when DIR does not exist.
  DirectoryLock(const std::string& dir, Kind kind);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  static constexpr const char* kFileName = ".lock";

 private:
  int fd_ = -1;
};

}  // namespace study
