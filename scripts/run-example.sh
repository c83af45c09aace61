#!/usr/bin/env bash
# Sets everything up, then analyses the bundled example in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${QOR_BUILD_DIR:-build}

"$build/bin/qorhost" --batch examples > examples/analysis.txt
echo "Analysed the bundled example: $(($(wc -l < examples/results.csv) - 1)) result records."
echo "  CSV:              examples/results.csv"
echo "  analysis lines:   examples/analysis.txt"
