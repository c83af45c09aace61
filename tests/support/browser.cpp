/*
 * Checks for Chromium at one fixed path, and builds the command line that opens a local file in it
 * headlessly, which runProgram then runs. The caller's options come after the fixed ones and
 * before the file's URL.
 */
#include "support/browser.h"

#include <unistd.h>

namespace testing_support {

bool browserInstalled() { return access("/usr/bin/chromium", X_OK) == 0; }

ProgramResult runBrowser(const std::string& workDir, const std::vector<std::string>& options,
                         const std::string& file) {
  std::vector<std::string> argv = {"/usr/bin/chromium", "--headless", "--disable-gpu",
                                   "--disable-quic", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--no-proxy-server",
                                   "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
                                   "--user-data-dir=" + workDir + "/browser"};
  argv.insert(argv.end(), options.begin(), options.end());
  if (geteuid() == 0) argv.push_back("--no-sandbox");  // Chromium refuses to start as root
  argv.push_back("file://" + file);
  return runProgram({argv, workDir, {}, 120});
}

}  // namespace testing_support
