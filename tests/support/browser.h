#pragma once
// A real browser for the tests of what qorstudy writes for one (its HTML report, its
// SVG figures): headless Chromium with the network off, on a file of the disk.

#include <string>
#include <vector>

#include "support/program.h"

namespace testing_support {

// True when /usr/bin/chromium can be run; else the test should skip, or fail where it
// must not skip (QOR_REQUIRE_CHROMIUM, see skip_or_fail.h).
bool browserInstalled();

// Runs the browser on `file` (a path) with `options` (e.g. "--print-to-pdf=F" or
// "--screenshot=F"), its profile in `workDir`.
ProgramResult runBrowser(const std::string& workDir, const std::vector<std::string>& options,
                         const std::string& file);

}  // namespace testing_support
