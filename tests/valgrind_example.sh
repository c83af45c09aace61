#!/usr/bin/env bash
# The batch host on a copy of the bundled example under valgrind's memcheck: fails
# on any memory error or block definitely lost, and unless the run's CSV file and
# standard output are those of the same run without valgrind.
#
#   valgrind_example.sh QORHOST EXAMPLES_DIR [SUPPRESSION_FILE...]
# Suppression files that do not exist are skipped.
set -euo pipefail
qorhost=$1
examples=$2
shift 2
suppressions=()
for f in "$@"; do
  [ -f "$f" ] && suppressions+=("--suppressions=$f")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/plain" "$work/checked"
for d in plain checked; do
  cp "$examples/view.v" "$examples/pal.map" "$examples/input.txt" "$work/$d/"
done

# --idle ends the run soon after the input is used up.
"$qorhost" --batch --quiet --idle 1000 "$work/plain" > "$work/plain/lines.txt"
valgrind --tool=memcheck --quiet --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite "${suppressions[@]}" \
  "$qorhost" --batch --quiet --idle 1000 "$work/checked" > "$work/checked/lines.txt"

cmp "$work/plain/results.csv" "$work/checked/results.csv"
cmp "$work/plain/lines.txt" "$work/checked/lines.txt"
echo "valgrind: $(($(wc -l < "$work/checked/results.csv") - 1)) result records, no error, no leak"
