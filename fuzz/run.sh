#!/usr/bin/env bash
# Builds the fuzz targets with clang (into build-fuzz/, or QOR_FUZZ_BUILD_DIR) and
# runs each of them for SECONDS, all side by side, starting from seeds and from what
# earlier runs found. The seeds are the project's own files, gathered afresh for each
# run (the bundled example, tests/data/analysis/*), and the few in fuzz/corpus/ that
# are written for the fuzzer alone. Fails when a target finds a crash, a
# leak, undefined behaviour, a slow input (10 s) or a broken check of its own; the
# input that did it is left in the work directory, whose path is then printed.
#
#   fuzz/run.sh [SECONDS [TARGET...]]     SECONDS: default 20; TARGET: input_steps,
#                                         input_lines, parameters, parameter_file,
#                                         palette, drawing, sweep_grid, sweep_shard,
#                                         long_table, json_measures, study_records
#                                         (default: all)
#
# QOR_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(input_steps input_lines parameters parameter_file palette drawing
  sweep_grid sweep_shard long_table json_measures study_records)
build=${QOR_FUZZ_BUILD_DIR:-build-fuzz}

# Configured every time: a tree made before a target was added has no rule for it.
mkdir -p "$build"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQOR_BUILD_FUZZERS=ON -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCHMARKS=OFF \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
fuzzers=()
for t in "${targets[@]}"; do fuzzers+=("${t}_fuzzer"); done
if ! cmake --build "$build" -j"${QOR_JOBS:-$(nproc)}" --target "${fuzzers[@]}" > "$build/build.log" 2>&1; then
  cat "$build/build.log"
  echo "The fuzz targets did not build; the log above is also in $build/build.log." >&2
  exit 1
fi

work=$(cd "$build" && pwd)/fuzz-work

# Each target's seeds: its own from fuzz/corpus/TARGET, and the files of the project
# that are inputs of its kind, copied now so that the seeds never lag behind them.
gather_seeds() {
  local t=$1 dir=$work/$1/seeds
  rm -rf "$dir"
  mkdir -p "$dir"
  if compgen -G "fuzz/corpus/$t/*" > /dev/null; then cp fuzz/corpus/"$t"/* "$dir"/; fi
  case $t in
    input_steps | input_lines)
      # Both read input files: the line reader takes the step cycle's seeds too.
      [ "$t" = input_steps ] || cp fuzz/corpus/input_steps/* "$dir"/
      # The whole example is longer than -max_len; its first and last records are not.
      head -n 3 examples/input.txt > "$dir/example_head.txt"
      tail -n 2 examples/input.txt > "$dir/example_tail.txt"
      for d in tests/data/analysis/*/; do cp "$d/input.txt" "$dir/$(basename "$d").txt"; done ;;
    parameters | parameter_file | drawing)
      cp examples/view.v "$dir/example.v"
      for d in tests/data/analysis/*/; do cp "$d/view.v" "$dir/$(basename "$d").v"; done ;;
    palette)
      cp examples/pal.map "$dir/example.map" ;;
    long_table)
      head -n 40 examples/measured/stems.csv > "$dir/stems.csv" ;;
    study_records)
      head -n 3 examples/input.txt > "$dir/example.txt"
      printf '\0' >> "$dir/example.txt"
      printf 'record,plant,first_row,last_row,organs\n1,"a\nb",2,9,8\n' >> "$dir/example.txt"
      printf '\0record,prim,divergence,units\n1,0,-137.5,degrees\n1,1,-137.5,degrees\n' >> "$dir/example.txt" ;;
  esac
}

# Leaks are checked after every input; the sanitizers stop at their first report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
# As in scripts/ctest-asan.sh: the runtime's __tls_get_addr can crash the leak check.
export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_tls_get_addr=0"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside a library that no caller can help (fuzz/lsan.supp), found by their whole
# stack: the JSON target unwinds every allocation slowly but fully.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/found"
  gather_seeds "$t"
  lsan=$LSAN_OPTIONS
  [ "$t" != json_measures ] || lsan="$lsan:fast_unwind_on_malloc=0"
  LSAN_OPTIONS=$lsan "$build/bin/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/$t/" \
    "$work/$t/found" "$work/$t/seeds" > "$work/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log")
    echo "fuzz $t: ${runs:-?} inputs in ${seconds} s, no fault"
  else
    failed=1
    tail -n 40 "$work/$t/log"
    echo "fuzz $t FAILED: the log is $work/$t/log, the input is in $work/$t/" >&2
  fi
done
exit $failed
