#!/usr/bin/env bash
# Installs what the build needs, builds the server, the desktop shell and
# their tests, runs them all (the shell's smoke test under Xvfb), then builds
# the desktop program as `bash scripts/run.sh --app` does (Release, in
# build/) and runs the same smoke test on it, started through that command.
# The test build is unoptimised (fast to compile), runs under AddressSanitizer
# and UndefinedBehaviorSanitizer with leak checking (cmake/Sanitize.cmake: the
# first memory error, undefined behaviour or leak of our code fails its
# test), treats every warning as an error, and leaves the benchmarks out. The
# Release desktop program of the last step is not sanitized.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --app
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DMIREL_BUILD_BENCH=OFF -DMIREL_WERROR=ON -DMIREL_SANITIZE=ON >/dev/null
cmake --build build-test
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build-test --output-on-failure -j "$jobs"

bash scripts/run.sh --app --build-only
status=0
bash app/tests/smoke.sh bash scripts/run.sh --app || status=$?
# 77: this machine's WebKitGTK shows no page under Xvfb (the reason is printed).
[ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"
