#!/bin/sh
# Installs the host component of the build into a temporary prefix, moves the tree
# elsewhere, and runs the bundled example from there: the installed qorhost and qorstudy
# find their libraries (and qorhost model.qor) relative to themselves, not in the build tree.
# Usage: install_test.sh BUILD_DIR EXAMPLES_DIR
set -eu
build=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component host > "$work/install.log"
mv "$work/prefix" "$work/moved"
root=$work/moved
for f in bin/qorhost bin/qorstudy lib/libqorlib.so lib/libqorlib_util.so lib/libqorlib_graph.so \
         lib/qorhost/model.qor include/host/model.h include/host/err.h; do
  [ -f "$root/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The installed files look for each other relative to themselves, never in the build tree.
for f in bin/qorhost bin/qorstudy lib/libqorlib.so lib/qorhost/model.qor; do
  runpath=$(readelf -d "$root/$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  case $runpath in
    *"$build"*|"") echo "$f: run path '$runpath'"; exit 1 ;;
  esac
done

mkdir "$work/run"
cp "$examples/view.v" "$examples/pal.map" "$examples/input.txt" "$work/run/"
env -u LD_LIBRARY_PATH -u DISPLAY "$root/bin/qorhost" --batch --steps 40 "$work/run" \
  > "$work/installed.txt" 2> "$work/installed.err"
mv "$work/run/results.csv" "$work/installed.csv"
env -u DISPLAY "$build/bin/qorhost" --batch --steps 40 "$work/run" > "$work/built.txt" 2> /dev/null
cmp "$work/installed.txt" "$work/built.txt"
cmp "$work/installed.csv" "$work/run/results.csv"
[ -s "$work/installed.txt" ] || { echo "the installed qorhost wrote nothing"; exit 1; }
env -u LD_LIBRARY_PATH "$root/bin/qorstudy" measure "$work/run" > "$work/installed-measures.csv" \
  2> "$work/installed-measures.err" || { cat "$work/installed-measures.err"; exit 1; }
"$build/bin/qorstudy" measure "$work/run" > "$work/built-measures.csv" 2> /dev/null
cmp "$work/installed-measures.csv" "$work/built-measures.csv"
echo "installed and moved: $(wc -l < "$work/installed.txt") lines, as the build's"
