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

}  // namespace study
