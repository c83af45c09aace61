#!/usr/bin/env bash
# Runs the test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, or QOR_ASAN_BUILD_DIR): configures and builds that tree when needed,
# then runs ctest there with ARGUMENTS, in the environment in which any sanitizer
# report fails its test. scripts/test.sh runs the sanitizer suite through it.
#
#   scripts/ctest-asan.sh [ARGUMENTS...]
#   scripts/ctest-asan.sh -R Window --repeat until-fail:50
#
# QOR_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
asan=${QOR_ASAN_BUILD_DIR:-build-asan}

# In force while building too, since the build lists the tests by running them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}
# The runtime's own __tls_get_addr makes the leak checker's tracer crash now and then
# in programs whose threads hold thread-local storage of loaded libraries (Qt's and
# Mesa's), which ends a sound test with "LeakSanitizer has encountered a fatal error".
# Without it, leaks are still found.
export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_tls_get_addr=0"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0}

if [ ! -f "$asan/CMakeCache.txt" ]; then
  mkdir -p "$asan"
  cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE=address,undefined \
    -DQOR_BUILD_BENCHMARKS=OFF > "$asan/configure.log" 2>&1 || { cat "$asan/configure.log"; exit 1; }
fi
if ! cmake --build "$asan" -j"${QOR_JOBS:-$(nproc)}" > "$asan/build.log" 2>&1; then
  cat "$asan/build.log"
  echo "The sanitizer build failed; the log above is also in $asan/build.log." >&2
  exit 1
fi

# Mesa's driver stays loaded, so that the leak checker sees what it still holds
# (tests/sanitizers/keep_gl_drivers.cpp); being preloaded, it comes before the
# sanitizer's runtime in the library list, which the runtime would otherwise refuse.
LD_PRELOAD="$(cd "$asan" && pwd)/bin/libkeep_gl_drivers.so" \
  ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" \
  exec ctest --test-dir "$asan" "$@"
