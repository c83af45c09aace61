#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${QOR_BUILD_DIR:-build}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
