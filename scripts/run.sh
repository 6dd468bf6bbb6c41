#!/usr/bin/env bash
# Installs what the build needs, builds the server and starts it with the
# default data folder (~/.local/share/vn.mirel.offline) on 127.0.0.1:5328.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target mirel-server
exec ./build/mirel-server "$@"
