#!/usr/bin/env bash
# Installs what the build needs, builds the server, the desktop shell and
# their tests, runs them all (the shell's smoke test under Xvfb), then builds
# every target of the default configuration in build/ (Release, as
# `bash scripts/run.sh` configures it; no warning may show), checks that
# neither the server nor the desktop program holds a test hook, and runs the
# same smoke test on the desktop program, started through that command.
# The test build is unoptimised (fast to compile), runs under AddressSanitizer
# and UndefinedBehaviorSanitizer with leak checking (cmake/Sanitize.cmake: the
# first memory error, undefined behaviour or leak of our code fails its
# test), treats every warning as an error, has the test hooks compiled in
# (server/src/lib/test_hooks.hpp) and leaves the benchmarks out. The
# Release desktop program of the last step is not sanitized.
#
#   bash scripts/test.sh            everything, in that order
#   bash scripts/test.sh --release  only the steps after the suite (the
#                                   Release build of every target, the hook
#                                   check, the smoke test)
#
# When a test fails, the script names the failed tests and the steps it did
# not run, with the commands that run them, and ends with ctest's status.
set -euo pipefail
cd "$(dirname "$0")/.."

# The steps after the suite: the Release programs of build/ and their smoke
# test.
release_steps() {
  # First every target of the default configuration, as the usual
  # `cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build
  # build` makes them (the tests and benchmarks too, not run here): a file or
  # a unity group that breaks only without the test hooks, or a warning only
  # -O2 sees, stops here. run.sh configures build/ the same way.
  bash scripts/install-deps.sh --app
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build 2>&1 | tee build/all-targets.log
  if grep -q 'warning:' build/all-targets.log; then
    echo "test.sh: the default build of build/ printed warnings (above):" >&2
    grep 'warning:' build/all-targets.log >&2
    exit 1
  fi
  bash scripts/run.sh --app --build-only
  # The Release programs users run (build/, as run.sh builds them) hold no
  # test hook: no MIREL_TEST_ variable is read, so the text is nowhere in
  # them.
  bash scripts/run.sh --build-only
  # Nor any hook's point, table or setter (base/test_hook.hpp): their symbols
  # are nowhere in them either.
  for program in build/mirel-server build/mirel-app; do
    if grep -q -a -F MIREL_TEST_ "$program" ||
      nm -C "$program" | grep -q -E 'test_hook|test_clock|fail_swap_step_for_test|set_pin_lockout_duration|set_log_restart_bytes|set_longest_request_wait'; then
      echo "test.sh: the Release $program holds test hooks (MIREL_TEST_... or their setters): build/ must be configured without -DMIREL_TEST_HOOKS=ON" >&2
      exit 1
    fi
  done
  local status=0
  bash app/tests/smoke.sh bash scripts/run.sh --app || status=$?
  # 77: this machine's WebKitGTK shows no page under Xvfb (the reason is printed).
  [ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"
}

# After a failed suite: which tests failed (ctest's list of the run), what
# was not run, and how to run both.
report_failed_suite() {
  local failed=build-test/Testing/Temporary/LastTestsFailed.log
  echo
  echo "test.sh: the suite failed (ctest status $1)."
  if [ -s "$failed" ]; then
    echo "Failed tests:"
    sed 's/^[0-9]*:/  /' "$failed"
    echo "Run them again:  ctest --test-dir build-test --rerun-failed --output-on-failure"
    echo "One test alone:  ctest --test-dir build-test --output-on-failure -R '^NAME\$'"
  else
    echo "ctest named no failed test: its output above says why."
  fi
  echo "Not run, as the suite failed: the Release build of every target in build/,"
  echo "the check that neither the server nor the desktop program holds a test"
  echo "hook, and the desktop smoke test. Run them:  bash scripts/test.sh --release"
}

if [ "${1:-}" = --release ]; then
  release_steps
  exit 0
fi

bash scripts/install-deps.sh --app
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DMIREL_BUILD_BENCH=OFF -DMIREL_WERROR=ON -DMIREL_SANITIZE=ON -DMIREL_TEST_HOOKS=ON >/dev/null
cmake --build build-test
jobs=$(nproc 2>/dev/null || echo 2)
# A list left by an earlier run must not be read as this run's.
rm -f build-test/Testing/Temporary/LastTestsFailed.log
suite=0
ctest --test-dir build-test --output-on-failure -j "$jobs" || suite=$?
if [ "$suite" != 0 ]; then
  report_failed_suite "$suite" >&2
  exit "$suite"
fi

release_steps
