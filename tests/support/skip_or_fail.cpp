/*
 * Decides from two environment variables whether skipping is forbidden: even CI=0 forbids it,
 * while requireVariable must be exactly 1.
 */
#include "support/skip_or_fail.h"

#include <cstdlib>
#include <cstring>

namespace testing_support {

bool mustNotSkip(const char* requireVariable) {
  const char* ci = std::getenv("CI");
  const char* require = std::getenv(requireVariable);
  return (ci != nullptr && *ci != '\0') || (require != nullptr && std::strcmp(require, "1") == 0);
}

}  // namespace testing_support
