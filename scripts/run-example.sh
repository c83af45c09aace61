#!/usr/bin/env bash
# Sets everything up, then analyses the bundled example in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${QOR_BUILD_DIR:-build}

# Step 12 is in the middle of the first record: once the input is done the model draws
# nothing. A picture run leaves results.csv alone (its results go to a temporary file);
# without a display qorhost draws in a private Xvfb of its own.
"$build/bin/qorhost" --quiet --snapshot examples/picture.png --steps 12 --size 600x600 \
  examples > /dev/null
"$build/bin/qorhost" --batch examples > examples/analysis.txt
echo "Analysed the bundled example: $(($(wc -l < examples/results.csv) - 1)) result records."
echo "  CSV:              examples/results.csv"
echo "  analysis lines:   examples/analysis.txt"
echo "  picture, step 12: examples/picture.png"
