#!/usr/bin/env bash
# The newcomer's first session: scripts/run.sh starts the built server program
# on a free port with a temporary data folder and home, must say where the
# app key is before the server serves, and keep the key private (file 0600
# in a folder 0700); scripts/first_session.sh then runs the README's first
# session against it: sets up a shop, adds a product and rings up a sale.
# Then the server is stopped and started again the same way, on the same
# default data folder: the key must be new, and the README's "Next time" and
# "Opening a backup" blocks must unlock with the PIN, list the sale, and open
# a fresh backup with Debian's age and the sqlcipher shell.
#
#   first_session_test.sh SERVER_PROGRAM SOURCE_DIR
set -euo pipefail
server=$1
src=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/mirel-first-session.XXXXXX")
pid=""
finish() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap finish EXIT
fail() {
  echo "FAILED: $*" >&2
  echo "--- run.sh output:" >&2
  cat "$root/out" "$root/err" >&2 || true
  exit 1
}

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export HOME=$root/home XDG_RUNTIME_DIR=$root/run XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data-home
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset MIREL_LOG

# Starts run.sh (which replaces itself by the server, so $pid is the
# server's) on the default data folder below $XDG_DATA_HOME and waits for
# its first answer.
start() {
  MIREL_SERVER_BIN=$server bash "$src/scripts/run.sh" --port "$port" >"$root/out" 2>"$root/err" &
  pid=$!
  for _ in $(seq 300); do
    curl -s -o /dev/null "http://127.0.0.1:$port/healthCheck" && return
    kill -0 "$pid" 2>/dev/null || fail "the server ended"
    sleep 0.1
  done
  fail "the server did not answer"
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

start
key=$XDG_RUNTIME_DIR/mirel/app-key
head -1 "$root/out" | grep -qF "$key" || fail "run.sh does not name the key file first"
grep -qF "curl -H \"x-app-key: \$(cat $key)\" http://127.0.0.1:$port/local/status" "$root/out" ||
  fail "run.sh does not print the first request"
[ "$(stat -c %a "$key")" = 600 ] || fail "the key file is not private"
[ "$(stat -c %a "$(dirname "$key")")" = 700 ] || fail "the key folder is not private"

bash "$src/scripts/first_session.sh" "$port" || fail "the first session"
[ -f "$XDG_DATA_HOME/vn.mirel.offline/mirel.db" ] || fail "no database in the default data folder"
first_key=$(cat "$key")
stop

start
[ "$(cat "$key")" != "$first_key" ] || fail "the app key did not change with the restart"
mkdir "$root/work"
next=$(cd "$root/work" && bash "$src/scripts/first_session.sh" "$port" "Next time" "Opening a backup") ||
  fail "the next session: $next"
echo "$next"
# The list answer holds the sale of two at 15000 (its net amount), the
# database of the backup the shop's name.
grep -q '"netAmount":30000' <<<"$next" || fail "the day's list lacks the sale: $next"
grep -qx 'Tiệm Hoa' <<<"$next" || fail "the backup's database did not open: $next"
echo "first session, next time and the backup passed"
