#!/usr/bin/env bash
# Installs what the build needs, builds the server and starts it with the
# default data folder (~/.local/share/vn.mirel.offline) on 127.0.0.1:5328.
# Options go to the server (mirel-server [--data-dir DIR] [--port N]
# [--app-key-file FILE] [--backup-identity-file FILE]).
#
# Every request needs the run's app key (header x-app-key). Unless
# --app-key-file is given, the server writes it to a file only the user can
# read: $XDG_RUNTIME_DIR/mirel/app-key, or ~/.config/mirel/app-key where
# there is no runtime folder. Before the server starts, the script prints the
# key's file and a first request to try.
#
# MIREL_SERVER_BIN=path runs that server program instead of installing and
# building (the tests start the script so).
set -euo pipefail
cd "$(dirname "$0")/.."

server=${MIREL_SERVER_BIN:-}
if [ -z "$server" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target mirel-server
  server=./build/mirel-server
fi

# The port and key file the server will use, read from its options.
port=5328
key_file=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --port) port=${args[i + 1]:-$port} ;;
    --app-key-file) key_file=${args[i + 1]:-} ;;
  esac
done

if [ -z "$key_file" ]; then
  key_dir=${XDG_RUNTIME_DIR:-$HOME/.config}/mirel
  (umask 077 && mkdir -p "$key_dir")
  chmod 700 "$key_dir"
  key_file=$key_dir/app-key
  args+=(--app-key-file "$key_file")
fi

echo "mirel: the app key of this run is in $key_file (readable by you only); try:"
echo "  curl -H \"x-app-key: \$(cat $(printf %q "$key_file"))\" http://127.0.0.1:$port/local/status"
exec "$server" "${args[@]}"
