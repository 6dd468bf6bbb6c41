#!/usr/bin/env bash
# Runs the first session of README.md (the shell block under "A first
# session") against a server on 127.0.0.1:PORT, as a newcomer pastes it while
# `bash scripts/run.sh` serves in another terminal: it reads the app key,
# asks /local/status, sets up a shop with a PIN, then with the session token
# adds a product and rings up a sale. Prints every answer and fails unless
# each is a success ("error":null), so the README's commands stay true.
#
#   bash scripts/first_session.sh [port]
#
# The key is read where scripts/run.sh writes it ($XDG_RUNTIME_DIR/mirel or
# ~/.config/mirel).
set -euo pipefail
port=${1:-5328}
readme="$(dirname "$0")/../README.md"

block=$(awk '/^## A first session/ { in_section = 1 }
             in_section && /^```sh$/ { in_block = 1; next }
             in_block && /^```$/ { exit }
             in_block' "$readme")
[ -n "$block" ] || { echo "first session: no shell block in README.md" >&2; exit 1; }
block=${block//127.0.0.1:5328/127.0.0.1:$port}

answers=$(bash -euo pipefail -c "$block")
echo "$answers"
count=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  count=$((count + 1))
  case "$line" in *'"error":null'*) ;; *) echo "first session: unexpected answer" >&2; exit 1 ;; esac
done <<<"$answers"
# The status answer and the sale's.
[ "$count" -eq 2 ] || { echo "first session: expected 2 answers, got $count" >&2; exit 1; }
