#!/usr/bin/env bash
# The newcomer's first session: scripts/run.sh starts the built server program
# on a free port with a temporary data folder and home, must say where the
# app key is right after the server's line that it answers (and never in the
# error mode, whose key file may be another server's), and keep the key
# private (file 0600 in a folder 0700); scripts/first_session.sh then runs the README's first
# session against it: sets up a shop, adds a product and rings up a sale.
# Then the server is stopped and started again the same way, on the same
# default data folder: the key must be new, and the README's blocks run in
# its order, as pasted into one terminal: "Next time" unlocks with the PIN and
# lists the sale; "A forgotten PIN" exports the catalogue as a workbook,
# resets the shop, sets a new one up with a new PIN (2468), imports the
# workbook into it and asks the import's status by the upload's job id;
# "Opening a backup" opens a fresh backup with Debian's age
# and the sqlcipher shell in a private temporary folder they remove, and the
# same computer's restore line (PIN 2468) restores that backup. The
# automatic copy of that start opens as the README says, and "Undoing a
# reset" brings the first shop and its sale back with the old PIN. run.sh
# offers its request to try only once the server answers, and a start that
# cannot take the port offers none; under a umask of 022 the data folder and
# its shop stay private (0700, 0600).
# Then the move to a new computer: the README's first block of "Moving to a
# new computer" puts the backup and its key in ~/mirel-move, which is carried
# to a second home with its own data and configuration folders; there the
# second block sets up a shop and restores the backup, whose PIN (2468) then
# unlocks. "Undoing a restore" with the server stopped brings the new shop
# back, with its own PIN. The automatic and pre-restore copies are private
# (0600, in a folder of 0700). Then a restore with only the backup carried,
# and the README's way back in the same terminal. Last, on --port 0 the
# request to try names the port taken, in the error mode too (a copied data
# folder, a held one, a file in its place), and Ctrl-C then ends the server
# with status 0; a relative --data-dir is taken from the user's folder.
# First of all, run.sh --app names the data folder it opens, the default or
# --data-dir's.
#
#   first_session_test.sh SERVER_PROGRAM SOURCE_DIR
set -euo pipefail
# An open umask, as most desktops have: the shop's files must stay private.
umask 022
server=$1
src=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/mirel-first-session.XXXXXX")
pid=""
holder=""  # a server kept running beside $pid
finish() {
  for running in $pid $holder; do
    kill "$running" 2>/dev/null || true
    wait "$running" 2>/dev/null || true
  done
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
# One computer's user: a home, its runtime, configuration and data folders,
# and a temporary folder of its own.
computer() {
  local home=$root/$1
  export HOME=$home/home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data-home
  export TMPDIR=$home/tmp
  mkdir -p "$HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"
}
computer old
unset MIREL_LOG

# run.sh --app says first where the desktop program keeps the data: the
# default folder, or the one --data-dir names, a relative one taken from the
# folder the user stands in, as the program is given it.
for chosen in "" "$root/chosen" chosen; do
  options=(--app --port 1)
  [ -z "$chosen" ] || options+=(--data-dir "$chosen")
  said=$(cd "$root" && MIREL_APP_BIN=echo bash "$src/scripts/run.sh" "${options[@]}")
  want=$(cd "$root" && realpath -m "${chosen:-$XDG_DATA_HOME/vn.mirel.offline}")
  [ "$(head -1 <<<"$said")" = "mirel: opening the desktop window (the server inside it, data in $want)" ] ||
    fail "run.sh ${options[*]} says: $said"
  given="--port 1${chosen:+ --data-dir $want}"
  [ "$(tail -1 <<<"$said")" = "$given" ] || fail "run.sh ${options[*]} gives the program: $said"
done

# Starts run.sh with the options given (it replaces itself by the server,
# so $pid is the server's) and waits for the request to try that it offers
# once the server answers: the port it names goes to $taken, and the
# request, pasted at once, must get an answer ($tried) that ends its line.
# It runs in the folder $from (by default the test's own).
launch() {
  (cd "${from:-.}" && MIREL_SERVER_BIN=$server exec bash "$src/scripts/run.sh" "$@") >"$root/out" 2>"$root/err" &
  pid=$!
  try=""
  for _ in $(seq 600); do
    try=$(grep '^  curl ' "$root/out" || true)
    [ -n "$try" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the server ended"
    sleep 0.1
  done
  [ -n "$try" ] || fail "run.sh printed no request to try"
  [[ $try =~ http://127\.0\.0\.1:([0-9]+)/ ]] && [ "${BASH_REMATCH[1]}" != 0 ] ||
    fail "the request to try names no port taken: $try"
  taken=${BASH_REMATCH[1]}
  grep -q "^mirel: the server answers on 127.0.0.1:$taken; try:" "$root/out" ||
    fail "run.sh does not say the port it serves on: $(cat "$root/out")"
  eval "${try/curl/curl -sS}" >"$root/tried" || fail "the request to try got no answer"
  [ -s "$root/tried" ] && [ -z "$(tail -c 1 "$root/tried")" ] ||
    fail "the request to try leaves its answer without a line end: $(cat "$root/tried")"
  tried=$(cat "$root/tried")
}
# launch on the default data folder below $XDG_DATA_HOME, on port $1 (by
# default $port), and waits for the server's first answer there.
start() {
  launch --port "${1:-$port}"
  grep -q '"error":null' <<<"$tried" || fail "the request to try: $tried"
  for _ in $(seq 300); do
    curl -s -o /dev/null "http://127.0.0.1:$taken/healthCheck" && return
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
[ "$(head -1 "$root/out")" = "mirel: starting the server on 127.0.0.1:$port" ] || fail "run.sh's first line"
[ "$(grep -A1 '^mirel-offline: http://' "$root/out" | tail -1)" = \
  "mirel: the app key of this run is in $key (readable by you only)" ] ||
  fail "run.sh does not name the key file after the server's line"
grep -qF "curl -w '\n' -H \"x-app-key: \$(cat $key)\" http://127.0.0.1:$port/local/status" "$root/out" ||
  fail "run.sh does not print the first request"
[ "$(stat -c %a "$key")" = 600 ] || fail "the key file is not private"
[ "$(stat -c %a "$(dirname "$key")")" = 700 ] || fail "the key folder is not private"
# A second start on the taken port ends without a request to try, and the
# key file stays the running server's.
running_key=$(cat "$key")
MIREL_SERVER_BIN=$server bash "$src/scripts/run.sh" --port "$port" >"$root/out2" 2>"$root/err2" &&
  fail "a second server took the port"
sleep 0.3
! grep -q curl "$root/out2" || fail "run.sh offered a request to a server that did not start: $(cat "$root/out2")"
[ "$(cat "$key")" = "$running_key" ] || fail "the second start changed the key file"

bash "$src/scripts/first_session.sh" "$port" || fail "the first session"
[ -f "$XDG_DATA_HOME/vn.mirel.offline/mirel.db" ] || fail "no database in the default data folder"
# Under the umask of 022 the shop is still its user's only.
for path in "" /mirel-images /mirel-exports /mirel.db /mirel.db-wal /mirel.db-shm; do
  case $path in /mirel.db*) want=600 ;; *) want=700 ;; esac
  mode=$(stat -c %a "$XDG_DATA_HOME/vn.mirel.offline$path")
  [ "$mode" = "$want" ] || fail "the data folder's $path is mode $mode, not $want"
done
first_key=$(cat "$key")
stop

start
[ "$(cat "$key")" != "$first_key" ] || fail "the app key did not change with the restart"
mkdir "$root/work"
reset_pin="A forgotten PIN, and Excel workbooks"
next=$(cd "$root/work" &&
  bash "$src/scripts/first_session.sh" "$port" "Next time" "$reset_pin" "Opening a backup" \
    "Moving to a new computer" "Moving to a new computer:3") ||
  fail "the next session: $next"
echo "$next"
# The list answer holds the sale of two at 15000 (its net amount), the
# database of the backup the shop's name; the workbook and the backup were
# opened in temporary files that are gone, and nothing is left in the
# current folder.
grep -q '"netAmount":30000' <<<"$next" || fail "the day's list lacks the sale: $next"
grep -qx 'Tiệm Hoa' <<<"$next" || fail "the backup's database did not open: $next"
left=$(find "$root/work" "$TMPDIR" -mindepth 1)
[ -z "$left" ] || fail "the workbook or the backup's opening left files: $left"
# The reset kept the first shop aside; the new PIN opens the new one, which
# the workbook gave the catalogue's one product.
ls "$XDG_DATA_HOME"/vn.mirel.offline/mirel-backups/truoc-reset-*.db >/dev/null || fail "the reset kept no snapshot"
unlock() {
  curl -sS -H "x-app-key: $(cat "$XDG_RUNTIME_DIR/mirel/app-key")" -H 'Content-Type: application/json' \
    "http://127.0.0.1:$port/local/unlock" -d "{\"pin\": \"$1\"}"
}
unlock 1234 | grep -q '"error":null' && fail "the old PIN unlocks the new shop"
token=$(unlock 2468 | grep -o '"token":"[^"]*"' | cut -d'"' -f4)
[ -n "$token" ] || fail "the new PIN does not unlock the new shop"
# The block asks the import's status with the job id its upload answered;
# the same id, asked again in the new shop's session, answers the same.
imported=$(grep '^{"error":null,"jobId":"[^"]*","updatedAt":' <<<"$next" || true)
grep -q '"status":"done","progress":{"total":1,"totalGroups":1,"processedGroups":1,"created":1,"skipped":0,"errors":0}' \
  <<<"$imported" || fail "the workbook's import: $imported"
job=$(grep -o '"jobId":"[^"]*"' <<<"$imported" | cut -d'"' -f4)
again=$(curl -sS -H "x-app-key: $(cat "$XDG_RUNTIME_DIR/mirel/app-key")" -H "token: $token" \
  "http://127.0.0.1:$port/tool/product/uploadImport/status?jobId=$job")
[ "$again" = "$imported" ] || fail "the import's status asked again: $again"
move=$HOME/mirel-move
[ "$(stat -c %a "$move")" = 700 ] || fail "the moving folder is not private"
[ "$(ls "$move" | wc -l)" = 2 ] && [ -f "$move/backup-identity.txt" ] && ls "$move"/mirel-backup-*.mirel >/dev/null ||
  fail "the moving folder does not hold the backup and its key: $(ls -A "$move")"

# This start's automatic copy (the database holds a shop) opens as the README
# says.
newest_copy() { ls "$XDG_DATA_HOME/vn.mirel.offline/mirel-backups/" | grep '^auto-.*\.db$' | tail -1 || true; }
# Waits for a copy newer than $1 (none given: any copy).
wait_for_copy() {
  for _ in $(seq 300); do
    [ -n "$(newest_copy)" ] && [ "$(newest_copy)" != "${1:-}" ] && return
    sleep 0.1
  done
  fail "no automatic copy"
}
wait_for_copy
copy=$(bash "$src/scripts/first_session.sh" "$port" "Stopping, and the automatic copies") || fail "the copy: $copy"
grep -qx 'Tiệm Hoa' <<<"$copy" || fail "the automatic copy did not open: $copy"
# The copies open with the database key: private files in a private folder.
private_copy() { [ "$(stat -c %a "$1")" = 600 ] || fail "$1 is mode $(stat -c %a "$1"), not 600"; }
private_copy "$XDG_DATA_HOME/vn.mirel.offline/mirel-backups/$(newest_copy)"
[ "$(stat -c %a "$XDG_DATA_HOME/vn.mirel.offline/mirel-backups")" = 700 ] || fail "the backups folder is not private"

# The reset undone: the old PIN, remembered, brings the old shop and its
# sale back.
undo="Undoing a restore, or a reset"
back=$(bash "$src/scripts/first_session.sh" "$port" "Next time:1:3" "$undo:2" "Next time") ||
  fail "the reset's undo: $back"
grep -q '"netAmount":30000' <<<"$back" || fail "the shop back from the reset lacks its sale: $back"
unlock 2468 | grep -q '"error":null' && fail "the new shop's PIN unlocks after the undo"
stop

# The new computer: only ~/mirel-move is carried over.
computer new
cp -r "$move" "$HOME/"
start
moved=$(bash "$src/scripts/first_session.sh" "$port" "Next time:1:3" "Moving to a new computer:2") ||
  fail "the restore on the new computer: $moved"
echo "$moved"
unlock 2468 | grep -q '"error":null' || fail "the backup's PIN does not open the restored shop"
data=$XDG_DATA_HOME/vn.mirel.offline
ls "$data"/mirel-backups/truoc-khoi-phuc-*.db >/dev/null || fail "the restore kept no safety snapshot"
for snapshot in "$data"/mirel-backups/truoc-khoi-phuc-*.db; do private_copy "$snapshot"; done
# This start may have copied the shop set up just now, before the restore:
# the undo's check below waits for the copy of the start after it.
before_undo=$(newest_copy)
stop

# Undone with the server stopped: the new installation's own shop and PIN.
bash "$src/scripts/first_session.sh" "$port" "$undo" || fail "the undo"
start
wait_for_copy "$before_undo"
copy=$(bash "$src/scripts/first_session.sh" "$port" "Stopping, and the automatic copies") || fail "the copy: $copy"
grep -qx 'Tạm' <<<"$copy" || fail "the undo did not bring the new shop back: $copy"
unlock 5678 | grep -q '"error":null' || fail "the new PIN does not unlock the undone data"
stop

# A third computer to which only the backup was carried: the restore is
# refused, saying that the old computer's key is missing, and leaves a key of
# this installation; with the old key carried after, the README's way back
# (unlock, the key put over the new one) restores the first shop.
computer third
mkdir -m 700 "$HOME/mirel-move" && cp "$move"/mirel-backup-*.mirel "$HOME/mirel-move/"
start
call() {
  curl -sS -H "x-app-key: $(cat "$XDG_RUNTIME_DIR/mirel/app-key")" -H "token: ${token:-}" \
    -H 'Content-Type: application/json' "$@"
}
token=$(call "http://127.0.0.1:$port/local/setup" -d '{"shopName": "Tạm", "pin": "5678"}' |
  grep -o '"token":"[^"]*"' | cut -d'"' -f4)
refused=$(call "http://127.0.0.1:$port/local/restore" -H 'pin: 5678' -X POST -T "$(ls "$HOME"/mirel-move/*.mirel)")
[ "$refused" = '{"error":"ERROR","ms":"Không giải mã được file sao lưu"}' ] ||
  fail "the restore without the key: $refused"
[ -e "$XDG_CONFIG_HOME/vn.mirel.offline/backup-identity.txt" ] || fail "the refused restore made no key"
cp "$move/backup-identity.txt" "$HOME/mirel-move/"
# The way back runs in the terminal of the refused restore: its session and
# $IDENTITY are still there.
back=$(TOKEN=$token IDENTITY=$XDG_CONFIG_HOME/vn.mirel.offline/backup-identity.txt \
  bash "$src/scripts/first_session.sh" "$port" "Next time:1:3" "Moving to a new computer:4") ||
  fail "the way back: $back"
unlock 2468 | grep -q '"error":null' || fail "the way back did not restore the backup's shop"
stop

# On --port 0 the request to try names the port the server took.
start 0
stop
# A copied data folder (its key is filed under the first one's path) serves
# the error mode; on --port 0 the request to try names the port all the
# same, gets the error mode's answer, and Ctrl-C ends it with status 0.
cp -r "$root/old/data-home/vn.mirel.offline" "$root/copied"
launch --data-dir "$root/copied" --port 0
grep -q '"ms":"Không mở được dữ liệu: ' <<<"$tried" || fail "the error mode answered: $tried"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "Ctrl-C ended the error mode's server with status $status"
# So does a data folder another server holds, and a file in the folder's
# place; the held folder's start leaves the running server's key file, the
# file's writes its own.
key=$XDG_RUNTIME_DIR/mirel/app-key
start 0
holder=$pid running_key=$(cat "$key")
launch --data-dir "$XDG_DATA_HOME/vn.mirel.offline" --port 0
grep -q '"ms":"Không mở được dữ liệu: Dữ liệu đang được một phiên Mirel khác sử dụng.' <<<"$tried" ||
  fail "the error mode of a held folder answered: $tried"
[ "$(cat "$key")" = "$running_key" ] || fail "the start on a held folder changed the key file"
! grep -qF "$key" "$root/out" || fail "run.sh named the key file of the server holding the folder: $(cat "$root/out")"
stop
pid=$holder holder=""
stop
echo x >"$root/plain"
launch --data-dir "$root/plain" --port 0
grep -q '"ms":"Không mở được dữ liệu: Not a directory"' <<<"$tried" || fail "the error mode of a file answered: $tried"
[ "$(cat "$key")" != "$running_key" ] || fail "the error mode of a file in the folder's place wrote no key file"
stop
# A relative --data-dir is the folder's where run.sh is started, not the
# clone's, and the start-up line names it whole.
mkdir "$root/shopkeeper"
from=$root/shopkeeper launch --data-dir myshop --port 0
shop=$(realpath "$root/shopkeeper")/myshop
[ -f "$shop/mirel.db" ] && [ ! -e "$src/myshop" ] || fail "--data-dir myshop made: $(ls "$root/shopkeeper" "$src")"
grep -qF "(CSDL: $shop/mirel.db)" "$root/out" || fail "the start-up line: $(cat "$root/out")"
stop
echo "first session, next time, the reset and workbooks, the backup, the move and the undos, port 0, error modes and a relative folder passed"
