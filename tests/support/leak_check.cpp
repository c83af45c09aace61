/*
 * Under AddressSanitizer, searches LD_PRELOAD for the library's name; in other builds the test
 * compiles away and the answer is empty.
 */
#include "support/leak_check.h"

#include <cstdlib>
#include <cstring>

namespace testing_support {

std::string leakCheckObstacle() {
#if defined(__SANITIZE_ADDRESS__)
  const char* preload = std::getenv("LD_PRELOAD");
  if (!preload || !std::strstr(preload, "keep_gl_drivers"))
    return "libkeep_gl_drivers.so is not preloaded: run the sanitizer build's tests with "
           "scripts/ctest-asan.sh";
#endif
  return "";
}

}  // namespace testing_support
