#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite three ways:
#   1. the normal build (build/), including the batch host on the bundled example
#      under valgrind;
#   2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan/, or QOR_ASAN_BUILD_DIR), where any report fails its test;
#   3. every fuzz target for QOR_FUZZ_SECONDS (default 20) seconds (fuzz/run.sh,
#      build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${QOR_BUILD_DIR:-build}
asan=${QOR_ASAN_BUILD_DIR:-build-asan}

echo "== Tests of the normal build ($build)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

echo "== Tests built with AddressSanitizer and UndefinedBehaviorSanitizer ($asan)"
# Also in force while building, since the build lists the tests by running them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0}
if [ ! -f "$asan/CMakeCache.txt" ]; then
  mkdir -p "$asan"
  cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE=address,undefined \
    -DQOR_BUILD_BENCHMARKS=OFF > "$asan/configure.log" 2>&1 || { cat "$asan/configure.log"; exit 1; }
fi
if ! cmake --build "$asan" -j"$(nproc)" > "$asan/build.log" 2>&1; then
  cat "$asan/build.log"
  echo "The sanitizer build failed; the log above is also in $asan/build.log." >&2
  exit 1
fi
# Mesa's driver stays loaded, so that the leak checker sees what it still holds
# (tests/sanitizers/keep_gl_drivers.cpp); being preloaded, it comes before the
# sanitizer's runtime in the library list, which the runtime would otherwise refuse.
LD_PRELOAD="$(cd "$asan" && pwd)/bin/libkeep_gl_drivers.so" \
  ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" \
  ctest --test-dir "$asan" --output-on-failure -j"$(nproc)"

echo "== Fuzz targets, ${QOR_FUZZ_SECONDS:-20} s each"
fuzz/run.sh "${QOR_FUZZ_SECONDS:-20}"
