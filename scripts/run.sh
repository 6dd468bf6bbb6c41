#!/usr/bin/env bash
# Installs what the build needs, builds the server and starts it with the
# default data folder (~/.local/share/vn.mirel.offline) on 127.0.0.1:5328.
# Options go to the server (mirel-server [--data-dir DIR] [--port N]
# [--app-key-file FILE] [--backup-identity-file FILE]).
#
#   bash scripts/run.sh [server options]
#   bash scripts/run.sh --app [--build-only] [--data-dir DIR] [--port N]
#
# Every request needs the run's app key (header x-app-key). Unless
# --app-key-file is given, the server writes it to a file only the user can
# read: $XDG_RUNTIME_DIR/mirel/app-key, or ~/.config/mirel/app-key where
# there is no runtime folder. Once the server says it answers, the script
# names the key's file and prints a first request to try.
#
# --app instead builds the desktop program `mirel-app` (its GTK and WebKitGTK
# packages installed first) and opens its window, with the server inside it
# on the default data folder or the one --data-dir names, which the first
# line says; --build-only stops after the build.
#
# A second start is quick and needs no network: packages are only installed
# when dpkg says one is missing, cmake configures build/ only once (ninja
# re-runs it when a CMake file changes), and the build runs only when ninja
# has something to do.
#
# MIREL_SERVER_BIN=path (MIREL_APP_BIN=path with --app) runs that program
# instead of installing and building (the tests start the script so).
set -euo pipefail

# The paths the options name are the user's: a relative one is taken from the
# folder run.sh was started in, before it works from the clone's root (where
# `git clean` would take what it made), and printed whole.
given=("$@") args=()
for ((i = 0; i < ${#given[@]}; i++)); do
  args+=("${given[i]}")
  case "${given[i]}" in
    --data-dir | --app-key-file | --backup-identity-file)
      if ((i + 1 < ${#given[@]})) && [ -n "${given[i + 1]}" ]; then
        i=$((i + 1))
        args+=("$(realpath -ms -- "${given[i]}")")
      fi ;;
  esac
done
set -- "${args[@]}"
cd "$(dirname "$0")/.."

app=0
build_only=0
while (($#)); do
  case "$1" in
    --app) app=1; shift ;;
    --build-only) build_only=1; shift ;;
    *) break ;;
  esac
done

# The value the options "$@" give the option $1 (the last one given), else $2.
option_value() {
  local name=$1 value=$2
  shift 2
  while (($#)); do
    [ "$1" != "$name" ] || value=${2:-$value}
    shift
  done
  printf '%s\n' "$value"
}

# Builds `target` in the Release folder build/, configuring it when it has no
# build file yet or does not know the target (the shell's packages came
# later); silent when everything is up to date.
build_release() {
  local target=$1
  if [ ! -f build/build.ninja ] || ! grep -q "^build $target:" build/build.ninja; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  # Ninja's own lines of a build with nothing to do (the glob check of
  # CONFIGURE_DEPENDS runs on every build) are left out; a real build shows
  # its progress.
  cmake --build build --target "$target" |
    { grep -v -e '^\[0/[0-9]*\] Re-checking globbed directories' -e '^ninja: no work to do' || true; }
}

if ((app)); then
  program=${MIREL_APP_BIN:-}
  if [ -z "$program" ]; then
    bash scripts/install-deps.sh --app
    build_release mirel-app
    program=./build/mirel-app
  fi
  ((build_only)) && exit 0
  # The folder the shell opens, named whole (one the options name already
  # is, made so above).
  data=$(realpath -m "$(option_value --data-dir "${XDG_DATA_HOME:-$HOME/.local/share}/vn.mirel.offline" "$@")")
  echo "mirel: opening the desktop window (the server inside it, data in $data)"
  exec "$program" "$@"
fi

server=${MIREL_SERVER_BIN:-}
if [ -z "$server" ]; then
  bash scripts/install-deps.sh
  build_release mirel-server
  server=./build/mirel-server
fi
((build_only)) && exit 0

# The port and key file the server will use, read from its options.
port=$(option_value --port 5328 "$@")
key_file=$(option_value --app-key-file "" "$@")
args=("$@")

if [ -z "$key_file" ]; then
  key_dir=${XDG_RUNTIME_DIR:-$HOME/.config}/mirel
  (umask 077 && mkdir -p "$key_dir")
  chmod 700 "$key_dir"
  key_file=$key_dir/app-key
  args+=(--app-key-file "$key_file")
fi

# The server's standard output passes through a reader that, once the
# server says where it answers, names the app key's file and prints the
# first request to try. The server says it in one line,
# "mirel-offline[ (MODE)]: http://127.0.0.1:PORT  (CSDL: ...)", naming the
# port taken (for --port 0 too); an open store's has no mode and comes once
# the key file is written. A mode named is the error mode, whose answers
# need no app key: the key's file is not named then (it may be that of the
# server holding the folder). A server that ends first closes the pipe and
# nothing is offered. Ctrl-C reaches the server and the reader alike: the
# reader ignores it and ends after the server's last line. exec keeps this
# process's id, so the server is $$.
offer_first_request() {
  trap '' INT TERM
  local line taken key_header=""
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line"
    [[ $line =~ ^mirel-offline(\ \([^\)]*\))?:\ http://127\.0\.0\.1:([0-9]+)\  ]] || continue
    taken=${BASH_REMATCH[2]}
    if [ -z "${BASH_REMATCH[1]}" ]; then
      echo "mirel: the app key of this run is in $key_file (readable by you only)"
      key_header=" -H \"x-app-key: \$(cat $(printf %q "$key_file"))\""
    fi
    # The answer's JSON ends with no line end: -w gives it one.
    echo "mirel: the server answers on 127.0.0.1:$taken; try:"
    echo "  curl -w '\n'$key_header http://127.0.0.1:$taken/local/status"
    # The rest passes through as it comes.
    exec cat
  done
}
if [ "$port" = 0 ]; then where="a free port of 127.0.0.1"; else where="127.0.0.1:$port"; fi
echo "mirel: starting the server on $where"
exec "$server" "${args[@]}" > >(offer_first_request)
