#!/usr/bin/env bash
# The whole shell under Xvfb: the window exists, the data folder and mirel.db
# appear, /healthCheck answers with the app key, the fixture page reports
# the key it received, equal to the server's, the web engine's folders are
# private (0700, files 0600), a SIGTERM closes the window with exit status 0,
# and a shell on a held port is told to take another --port. Exit 77 ("skipped", with the reason) when there is no
# virtual screen or WebKitGTK cannot show a page.
#   smoke.sh <mirel-app>                   the program itself
#   smoke.sh bash scripts/run.sh --app     the command that starts it
set -uo pipefail
if [ -z "${MIREL_SMOKE_INNER:-}" ]; then
  for tool in xvfb-run xauth curl xwininfo; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
  done
  MIREL_SMOKE_INNER=1 exec timeout 60 xvfb-run -a -s "-screen 0 1600x900x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
# What WebKitGTK needs here, for this test only: no bubblewrap sandbox for
# root, software rendering without a GPU.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export MIREL_APP_TEST_REPORT=$work/report
# A command that ends in exec (run.sh) keeps this pid for the shell.
"$@" --port "$port" >"$work/out" 2>"$work/err" &
pid=$!

fail() { echo "FAILED: $*"; echo "--- report"; cat "$work/report" 2>/dev/null; echo "--- stderr"; tail -n 30 "$work/err"; exit 1; }
field() { sed -n "s/^$1 //p" "$work/report" 2>/dev/null | head -n1; }

for _ in $(seq 1 400); do
  [ -n "$(field page-key)" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the shell ended early"
  sleep 0.1
done
key=$(field app-key)
[ -n "$key" ] || fail "no app key reported"
[ "$(field window)" = "Quokla" ] || fail "no window set-up reported"
xwininfo -root -tree | grep -q '"Quokla"' || fail "no window titled Quokla on the screen"
db=$(field db)
[ "$db" = "$work/data/vn.mirel.offline/mirel.db" ] || fail "database path $db"
for _ in $(seq 1 200); do
  [ -f "$db" ] && curl -sf -H "x-app-key: $key" "http://127.0.0.1:$port/healthCheck" >/dev/null && break
  sleep 0.1
done
[ -f "$db" ] || fail "mirel.db was not created"
health=$(curl -s -H "x-app-key: $key" "http://127.0.0.1:$port/healthCheck")
[ "$health" = '{"status":"ok"}' ] || fail "healthCheck with the key answered: $health"
refused=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/healthCheck")
[ "$refused" = 403 ] || fail "healthCheck without the key answered $refused"
page=$(field page-key)
if [ -z "$page" ]; then
  echo "SKIPPED: WebKitGTK showed no page under Xvfb; its error output:"
  tail -n 30 "$work/err"
  exit 77
fi
[ "$page" = "$key" ] || fail "the page received $page, the server holds $key"
# The web engine's folders hold what the pages kept: the user's only.
engine="$work/data/mirel-app $work/cache/mirel-app"
for folder in $engine; do [ -d "$folder" ] || fail "no web engine folder $folder"; done
# shellcheck disable=SC2086
open=$(find $engine \( -type d ! -perm 700 \) -o \( -type f ! -perm 600 \))
[ -z "$open" ] || fail "web engine files others may read: $(ls -ld $open)"
kill -TERM "$pid"
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "after SIGTERM the shell ended with $rc"
# A shell on a port another program holds: its server says why on standard
# error, and the way out it names (another --port) is an option the shell
# takes.
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
print(s.getsockname()[1], flush=True); time.sleep(60)' >"$work/held" &
holder=$!
for _ in $(seq 1 100); do [ -s "$work/held" ] && break; sleep 0.1; done
# The file stands before the shell starts: the wait below may read it
# before the shell's own redirection has made it.
: >"$work/err-second"
XDG_DATA_HOME=$work/second MIREL_APP_TEST_REPORT=$work/report-second "$@" --port "$(cat "$work/held")" \
  >/dev/null 2>"$work/err-second" &
second=$!
for _ in $(seq 1 200); do
  grep -q 'Server nội bộ lỗi' "$work/err-second" && break
  sleep 0.1
done
kill -TERM "$second" "$holder" 2>/dev/null
wait "$second" "$holder" 2>/dev/null
grep -q "hãy chạy với --port khác" "$work/err-second" ||
  fail "a shell on a held port said: $(cat "$work/err-second")"
# A file in the way of the data folder ends start-up with 101 and a report
# naming the way out.
mkdir -p "$work/blocked" && echo "in the way" >"$work/blocked/vn.mirel.offline"
XDG_DATA_HOME=$work/blocked MIREL_APP_TEST_REPORT=$work/report-blocked timeout 30 "$@" >/dev/null 2>"$work/err-blocked"
rc=$?
[ "$rc" = 101 ] || fail "with a file in the way the shell ended with $rc"
grep -qF "$work/blocked/vn.mirel.offline là một file, không phải thư mục: hãy dời file đó đi, hoặc chạy với --data-dir khác." \
  "$work/err-blocked" || fail "no report of the blocked folder: $(cat "$work/err-blocked")"
echo "smoke: window, data folder, mirel.db, healthCheck and the page's key all agree; clean exit"
