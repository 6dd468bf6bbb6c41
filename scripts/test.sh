#!/usr/bin/env bash
# Installs what the build needs, builds the server and its tests, runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DMIREL_BUILD_BENCH=OFF >/dev/null
cmake --build build
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build --output-on-failure -j "$jobs"
