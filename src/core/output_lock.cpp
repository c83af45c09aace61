/*
 * Takes, shares and probes the output's lock through fcntl byte ranges. The open file description
 * lock alone decides success; the process-owned one is set after it, its result ignored, only so
 * that lockHolder can read a process id.
 */
#include "core/output_lock.h"

#include <fcntl.h>

namespace core {

namespace {

constexpr off_t kIdentityByte = off_t(1) << 62;

struct flock lockRange(short type, off_t start, off_t length) {
  // Zeroed because the F_OFD commands demand an l_pid of 0.
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = length;
  return l;
}

}  // namespace

bool lockOutput(int fd) {
  struct flock whole = lockRange(F_WRLCK, 0, kIdentityByte);
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) return false;
  struct flock identity = lockRange(F_WRLCK, kIdentityByte, 1);
  ::fcntl(fd, F_SETLK, &identity);  // only for the message of a second run
  return true;
}

bool shareOutput(int fd) {
  struct flock whole = lockRange(F_RDLCK, 0, kIdentityByte);
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) return false;
  struct flock identity = lockRange(F_RDLCK, kIdentityByte, 1);
  ::fcntl(fd, F_SETLK, &identity);
  return true;
}

bool outputLocked(int fd) {
  // Asked for as a writer, so that shared locks conflict too; with no conflict fcntl sets the type
  // to F_UNLCK.
  struct flock whole = lockRange(F_WRLCK, 0, kIdentityByte);
  return ::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
}

std::string lockHolder(int fd) {
  struct flock identity = lockRange(F_WRLCK, kIdentityByte, 1);
  if (::fcntl(fd, F_GETLK, &identity) == 0 && identity.l_type != F_UNLCK && identity.l_pid > 0)
    return "another run (process " + std::to_string(identity.l_pid) + ")";
  return "another run";
}

}  // namespace core
