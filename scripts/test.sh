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

# Each suite's output is kept, so that the tests it skipped (for want of what this
# machine cannot give, such as root for the Slurm tests) are named once more at the end.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== Tests of the normal build ($build)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" | tee "$logs/normal"

echo "== Tests built with AddressSanitizer and UndefinedBehaviorSanitizer (${QOR_ASAN_BUILD_DIR:-build-asan})"
scripts/ctest-asan.sh --output-on-failure -j"$(nproc)" | tee "$logs/sanitized"

echo "== Fuzz targets, ${QOR_FUZZ_SECONDS:-20} s each"
fuzz/run.sh "${QOR_FUZZ_SECONDS:-20}"

# The GoogleTest tests that skipped, each with the first line of its reason, from the
# output of every entry that ctest keeps (a ctest entry runs a whole test suite, in which
# one test may skip while the others pass).
skipped_tests() {
  [ -f "$1" ] || return 0
  awk '/^[^ ]+:[0-9]+: Skipped$/ { why = ""; reading = 1; next }
       /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print $4 (why == "" ? "" : ": " why); reading = 0; next }
       reading && why == "" { why = $0 }' "$1"
}
declare -A trees=([normal]=$build [sanitized]=${QOR_ASAN_BUILD_DIR:-build-asan})
for suite in normal sanitized; do
  tests=$(skipped_tests "${trees[$suite]}/Testing/Temporary/LastTest.log")
  entries=$(grep -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$logs/$suite" | sed -E 's/^[[:space:]]*[0-9]+ - //; s/ \(Skipped\)$//' || true)
  if [ -n "$tests$entries" ]; then
    count=$(printf '%s' "$tests" | grep -c '^' || true)
    if [ "$count" = 1 ]; then said="1 test of the $suite suite was skipped, saying why"
    else said="$count tests of the $suite suite were skipped, each saying why"; fi
    echo "== $said (CI=1 or QOR_REQUIRE_SLURM=1 makes the Slurm test fail instead of skipping):"
    [ -z "$tests" ] || printf '  %s\n' "$tests"
    [ -z "$entries" ] || echo "  (ctest shows as skipped: $(printf '%s' "$entries" | paste -sd ' '))"
  fi
done
