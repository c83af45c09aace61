#pragma once
// The lock that keeps two runs from writing one output: an open file description lock
// on the file's first 2^62 bytes, which belongs to the descriptor, so that no other
// opening and closing of the file in the same process can drop it; and a process-owned
// lock on the byte after them, which carries the process id that the other lock cannot
// tell a second run. Advisory: only runs that ask for it see it.

#include <string>

namespace core {

// Takes the lock on `fd` (open for writing); false when another run holds it.
bool lockOutput(int fd);
// Takes a shared lock on `fd` (open for reading): several runs that share the output
// may hold it at once, and none of them while a run holds lockOutput's.
bool shareOutput(int fd);
// Whether another run holds a lock on `fd` that lockOutput would wait for.
bool outputLocked(int fd);
// Who holds the lock, for the message of the run that did not get it: "another run
// (process 1234)", or "another run" when its process is not known.
std::string lockHolder(int fd);

}  // namespace core
