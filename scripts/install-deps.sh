#!/usr/bin/env bash
# Installs the Debian packages the server, its tests and benchmarks need;
# with --app also those of the desktop shell and its Xvfb smoke test.
# SQLCipher 4.6 comes from the backports suite; its address is taken from the
# machine's own apt configuration so no host name is written anywhere.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
backports="${codename}-backports"
list_dir=/etc/apt/sources.list.d

debian_uri() {
  local f uri
  for f in "$list_dir"/*.sources; do
    [ -f "$f" ] || continue
    # First URIs: line of a stanza that serves the distribution's main suite.
    uri=$(awk -v suite="$codename" '
      /^[[:space:]]*$/ { if (u != "" && s) { print u; exit } u=""; s=0; next }
      /^URIs:/ { u=$2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) s=1 }
      END { if (u != "" && s) print u }' "$f" | head -n1)
    if [ -n "$uri" ]; then echo "$uri"; return; fi
  done
  for f in /etc/apt/sources.list "$list_dir"/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk -v suite="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i == suite) { for (j = 2; j < i; j++) if ($j !~ /^\[/) u=$j; print u; exit } }' "$f" | head -n1)
    if [ -n "$uri" ]; then echo "$uri"; return; fi
  done
}

if ! grep -rqs "$backports" /etc/apt/sources.list "$list_dir" 2>/dev/null; then
  uri=$(debian_uri)
  if [ -z "$uri" ]; then
    echo "install-deps: no Debian source found in the apt configuration" >&2
    exit 1
  fi
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "Types: deb"
    echo "URIs: $uri"
    echo "Suites: $backports"
    echo "Components: main"
    [ -f "$keyring" ] && echo "Signed-By: $keyring"
  } | $SUDO tee "$list_dir/mirel-backports.sources" >/dev/null
fi

app_packages=""
if [ "${1:-}" = "--app" ]; then
  app_packages="libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev xvfb xauth x11-utils"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  libssl-dev libcpp-httplib-dev nlohmann-json3-dev libicu-dev libfmt-dev \
  zlib1g-dev libgtest-dev libbenchmark-dev curl python3 time \
  libxlsxwriter-dev libzip-dev libexpat1-dev \
  age python3-openpyxl libreoffice-calc-nogui $app_packages >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends -t "$backports" \
  libsqlcipher-dev sqlcipher >/dev/null
echo "install-deps: done"
