#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite three ways:
#   1. the normal build (build/), including the batch host on the bundled example
#      under valgrind; the tests that prove the analysis's doubles run twice, with the
#      vector pow and (ctest label scalar_pow) with QOR_VECTOR_POW=off;
#   2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan/, or QOR_ASAN_BUILD_DIR), where any report fails its test;
#   3. every fuzz target for QOR_FUZZ_SECONDS (default 20) seconds (fuzz/run.sh,
#      build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${QOR_BUILD_DIR:-build}

echo "== Tests of the normal build ($build)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

echo "== Tests built with AddressSanitizer and UndefinedBehaviorSanitizer (${QOR_ASAN_BUILD_DIR:-build-asan})"
scripts/ctest-asan.sh --output-on-failure -j"$(nproc)"

echo "== Fuzz targets, ${QOR_FUZZ_SECONDS:-20} s each"
fuzz/run.sh "${QOR_FUZZ_SECONDS:-20}"
