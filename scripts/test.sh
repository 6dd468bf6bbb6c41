#!/usr/bin/env bash
# Installs what the build needs, builds the server, the desktop shell and
# their tests, runs them all (the shell's smoke test under Xvfb).
# The test build is unoptimised (fast to compile); benchmarks are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --app
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DMIREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-test
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build-test --output-on-failure -j "$jobs"
