#!/usr/bin/env bash
# Runs shell blocks of README.md against a server on 127.0.0.1:PORT, as a
# newcomer pastes them while `bash scripts/run.sh` serves in another
# terminal. By default the block under "A first session": it reads the app
# key, asks /local/status, sets up a shop with a PIN, then with the session
# token adds a product and rings up a sale. Other headings (of "##" or "###")
# name other blocks ("Next time", "Opening a backup"); "heading:N" is the
# heading's Nth block (the first by default), "heading:N:L" the first L lines
# of it (the README's "the first three lines of ..."). The blocks of several
# headings run one after another in one shell, as pasted into one terminal.
#
#   bash scripts/first_session.sh [port [heading[:N[:L]]]...]
#
# Prints what the blocks print and fails unless every answer is a success
# ("error":null) and every call at the start of a block line printed one: an
# `api` line, or a `curl` line that uploads a form (-F). The key is read where scripts/run.sh writes it ($XDG_RUNTIME_DIR/mirel
# or ~/.config/mirel); files the blocks write land where the blocks say.
set -euo pipefail
port=${1:-5328}
shift || true
(($#)) || set -- "A first session"
readme="$(dirname "$0")/../README.md"

block=""
for name in "$@"; do
  heading=$name nth=1 lines=""
  if [[ $name =~ ^(.*):([0-9]+):([0-9]+)$ ]]; then
    heading=${BASH_REMATCH[1]} nth=${BASH_REMATCH[2]} lines=${BASH_REMATCH[3]}
  elif [[ $name =~ ^(.*):([0-9]+)$ ]]; then
    heading=${BASH_REMATCH[1]} nth=${BASH_REMATCH[2]}
  fi
  part=$(awk -v heading="$heading" -v nth="$nth" '$0 == "## " heading || $0 == "### " heading { in_section = 1; next }
               in_section && /^##+ / { exit }
               in_section && !in_block && /^```sh$/ { if (++seen == nth) in_block = 1; next }
               in_block && /^```$/ { exit }
               in_block' "$readme")
  [ -n "$part" ] || { echo "first session: no shell block $nth under \"$heading\" in README.md" >&2; exit 1; }
  [ -z "$lines" ] || part=$(head -n "$lines" <<<"$part")
  block+=$part$'\n'
done
block=${block//127.0.0.1:5328/127.0.0.1:$port}

output=$(bash -euo pipefail -c "$block")
echo "$output"
answers=0
while IFS= read -r line; do
  case "$line" in
    '{'*) answers=$((answers + 1)) ;;
    *) continue ;;
  esac
  case "$line" in *'"error":null'*) ;; *) echo "first session: unexpected answer" >&2; exit 1 ;; esac
done <<<"$output"
calls=$(grep -c -E '^(api |curl .* -F )' <<<"$block" || true)
[ "$answers" -eq "$calls" ] || { echo "first session: expected $calls answers, got $answers" >&2; exit 1; }
