#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds into
# build/. Quiet and quick when everything is already there. QOR_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

# clang, its runtime libraries and llvm's symbolizer build and explain the fuzz
# targets; valgrind checks the batch host (scripts/test.sh runs both). The Python module
# qor is built for Debian's /usr/bin/python3 with pybind11 and tested with pytest, NumPy
# and pandas; matplotlib draws the Python walkthrough (docs/python.md). setuptools,
# wheel, pip and venv build and install it as a package offline (pyproject.toml); PyYAML
# reads CITATION.cff in its test. slurm-wlm and munge: a single-node Slurm cluster that
# the sweep tests start and stop themselves. NLopt fits the model (its C++ header,
# nlopt.hpp, comes in libnlopt-cxx-dev). libpng writes the figures' PNG files. gdb
# shows where a program a test had to kill was stuck. Chromium renders qorstudy's HTML
# report in its test, headless and with the network off.
packages=(cmake make g++ qtbase5-dev libqglviewer-dev-qt5 libglu1-mesa-dev libgl1-mesa-dri
          xvfb xauth fonts-dejavu-core libcli11-dev libgtest-dev libbenchmark-dev clang-14
          libclang-rt-14-dev llvm-14 valgrind gdb poppler-utils slurm-wlm munge chromium
          libnlopt-dev libnlopt-cxx-dev libboost-math-dev libqt5svg5-dev libpng-dev
          pybind11-dev python3-dev python3-pytest python3-numpy python3-pandas python3-matplotlib
          python3-setuptools python3-wheel python3-pip python3-venv python3-yaml
          ${QOR_EXTRA_PACKAGES:-})

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

build=${QOR_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! cmake --build "$build" -j"${QOR_JOBS:-$(nproc)}" > "$build/build.log" 2>&1; then
  cat "$build/build.log"
  echo "The build failed; the log above is also in $build/build.log." >&2
  exit 1
fi
