#!/usr/bin/env bash
# The cost of a clean Release build of the server, the tests and the
# benchmark program (the desktop shell left out), as a figure anyone can
# take: configures and builds in a temporary folder without a compiler cache
# and prints the build's wall time, its CPU seconds (user + system of every
# compiler and linker it ran) and the machine's load average before and after,
# then the CPU seconds per target and the costliest compile and link steps.
#
#   bash scripts/build_cost.sh [-j JOBS] [--keep] [--tests] [cmake options...]
#
# JOBS defaults to the number of processors; --keep leaves the build folder
# (its path is printed). --tests prices the test build instead, with the
# options of scripts/test.sh (Debug at -O0 under AddressSanitizer and
# UndefinedBehaviorSanitizer, no benchmarks, warnings as errors), then runs
# the whole suite in it (`ctest -j 8`) and prints the run's wall time, its
# count of passed and failed tests and the load around it. Further options go to cmake's configure step, e.g.
# -DMIREL_UNITY=OFF to price the build without unity groups.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
keep=0
tests=0
args=()
while (($#)); do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --keep) keep=1; shift ;;
    --tests) tests=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

# The packages of the build, and /usr/bin/time (Debian's `time`) for the
# CPU seconds of every step.
bash scripts/install-deps.sh >/dev/null

dir=$(mktemp -d "${TMPDIR:-/tmp}/mirel-build-cost.XXXXXX")
if ((keep)); then echo "build folder: $dir"; else trap 'rm -rf "$dir"' EXIT; fi

# A compiler cache would price an earlier build, not this one.
export CCACHE_DISABLE=1
load() { cut -d' ' -f1-3 /proc/loadavg; }
# Runs a command with its output in $dir/.<name>.log; on failure shows the
# log's end and stops. Leaves "wall user system" (seconds, the command and
# everything it waited for) in $dir/.<name>.time.
timed() {
  local name=$1
  shift
  if ! /usr/bin/time -f '%e %U %S' -o "$dir/.$name.time" "$@" >"$dir/.$name.log" 2>&1; then
    tail -50 "$dir/.$name.log" >&2
    exit 1
  fi
}
cpu() { awk '{printf "%.1f", $2 + $3}' "$dir/.$1.time"; }
field() { awk -v i="$2" '{print $i}' "$dir/.$1.time"; }

echo "commit:      $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD 2>/dev/null || echo ' (with changes)')"
echo "machine:     $(nproc) processors, $jobs jobs"
# The release build (server, tests, benchmarks), or the test build as
# scripts/test.sh configures it.
if ((tests)); then
  kind=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DMIREL_BUILD_BENCH=OFF -DMIREL_WERROR=ON -DMIREL_SANITIZE=ON)
  echo "build:       the test build (Debug, -O0, sanitized, no benchmarks, warnings as errors)"
else
  kind=(-DCMAKE_BUILD_TYPE=Release -DMIREL_BUILD_BENCH=ON)
  echo "build:       Release"
fi
echo "load before: $(load)"
# Every compile and link step appends "user system command" to .steps. A
# launcher in the environment (CMAKE_CXX_COMPILER_LAUNCHER, such as a shared
# machine's compile limiter) runs the timed step, so its waiting for a turn is
# not counted.
step_time="/usr/bin/time;-a;-o;$dir/.steps;-f;%U %S %C"
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
  step_time="${CMAKE_CXX_COMPILER_LAUNCHER};$step_time"
fi
timed configure cmake -S "$src" -B "$dir" -G Ninja "${kind[@]}" -DMIREL_BUILD_TESTS=ON -DMIREL_BUILD_APP=OFF \
  "-DCMAKE_CXX_COMPILER_LAUNCHER=$step_time" "-DCMAKE_CXX_LINKER_LAUNCHER=$step_time" "${args[@]}"
timed build cmake --build "$dir" -j "$jobs"
echo "load after:  $(load)"
echo "configure:   $(field configure 1) s wall, $(cpu configure) CPU s"
echo "build wall:  $(field build 1) s"
echo "build CPU:   $(cpu build) s (user $(field build 2) s + system $(field build 3) s)"

# "cpu output target" of every step: the target is the folder of a compiled
# object (CMakeFiles/<target>.dir) or "link <program>".
awk '{
  out = "?"
  for (i = 3; i < NF; i++) if ($i == "-o") out = $(i + 1)
  if (match(out, /CMakeFiles\/[^\/]*\.dir/)) target = substr(out, RSTART + 11, RLENGTH - 15)
  else target = "link " out
  printf "%.1f %s %s\n", $1 + $2, out, target
}' "$dir/.steps" >"$dir/.step-cpu"
# The build's figure above counts everything ninja ran, a launcher's waiting
# included; the steps' sum is the compilers' and linkers' alone.
echo "steps CPU:   $(awk '{ s += $1 } END { printf "%.1f", s }' "$dir/.step-cpu") s (compile and link steps)"
echo "per target:  (CPU s of its compile or link steps)"
awk '{ cpu[$3 ($4 == "" ? "" : " " $4)] += $1 } END { for (t in cpu) printf "%10.1f  %s\n", cpu[t], t }' \
  "$dir/.step-cpu" | sort -rn
echo "costliest steps:"
sort -rn "$dir/.step-cpu" | head -10 | awk '{ printf "%10.1f  %s\n", $1, $2 }'

# The suite's run in the test build: its wall time and outcome. A failing
# test is reported, not fatal, so the build's figures above still stand.
if ((tests)); then
  echo "ctest load before: $(load)"
  /usr/bin/time -f '%e' -o "$dir/.ctest.time" ctest --test-dir "$dir" -j 8 --output-on-failure >"$dir/.ctest.log" 2>&1 || true
  echo "ctest load after:  $(load)"
  echo "ctest wall:  $(tail -n 1 "$dir/.ctest.time") s"
  grep -E 'tests passed|tests failed' "$dir/.ctest.log" || tail -5 "$dir/.ctest.log"
  grep -E '^\s+[0-9]+ - ' "$dir/.ctest.log" || true
fi
