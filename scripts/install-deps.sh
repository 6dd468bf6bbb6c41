#!/usr/bin/env bash
# Installs the Debian packages the server, its tests and benchmarks need;
# with --app also those of the desktop shell and its Xvfb smoke test.
# SQLCipher 4.6 comes from the backports suite; its address is taken from the
# machine's own apt configuration so no host name is written anywhere.
#
#   bash scripts/install-deps.sh [--app] [--check]
#
# The installed packages are asked first (dpkg-query, no network): when none
# is missing the script changes nothing, runs no apt-get at all and prints
# nothing, so a machine without network starts as fast as one with it. Only
# what is missing is installed, after one `apt-get update`. With --check it
# only lists the missing packages, one a line, and exits 1 if there are any.
set -euo pipefail

app=0
check=0
for arg in "$@"; do
  case "$arg" in
    --app) app=1 ;;
    --check) check=1 ;;
    *) echo "install-deps: unknown option $arg (use --app, --check)" >&2; exit 2 ;;
  esac
done

packages=(build-essential cmake ninja-build pkg-config
  libssl-dev libcpp-httplib-dev libboost1.74-dev nlohmann-json3-dev libicu-dev libfmt-dev
  zlib1g-dev libgtest-dev libbenchmark-dev curl python3 time
  libxlsxwriter-dev libzip-dev libexpat1-dev
  age python3-openpyxl libreoffice-calc-nogui)
if ((app)); then
  packages+=(libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev xvfb xauth x11-utils)
fi
# From the backports suite: the main suite's SQLCipher is 3.x.
backports_packages=(libsqlcipher-dev sqlcipher)

# The packages among the arguments that are not installed, or installed at a
# version that does not start with $version (any when empty); one dpkg-query
# for all of them.
missing_of() {
  local version=$1
  shift
  { dpkg-query -W -f='${Package} ${db:Status-Status} ${Version}\n' "$@" 2>/dev/null || true; } |
    awk -v version="$version" -v want="$*" '$2 == "installed" && (version == "" || index($3, version) == 1) { ok[$1] = 1 }
      END { n = split(want, names, " "); for (i = 1; i <= n; i++) if (!(names[i] in ok)) print names[i] }'
}
mapfile -t missing < <(missing_of "" "${packages[@]}")
mapfile -t missing_backports < <(missing_of 4. "${backports_packages[@]}")

if ((check)); then
  for p in "${missing[@]}" "${missing_backports[@]}"; do echo "$p"; done
  ((${#missing[@]} + ${#missing_backports[@]} == 0))
  exit
fi
((${#missing[@]} + ${#missing_backports[@]} > 0)) || exit 0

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

if ((${#missing_backports[@]})) && ! grep -rqs "$backports" /etc/apt/sources.list "$list_dir" 2>/dev/null; then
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

echo "install-deps: installing ${missing[*]} ${missing_backports[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if ((${#missing[@]})); then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ((${#missing_backports[@]})); then
  $SUDO apt-get install -y -qq --no-install-recommends -t "$backports" "${missing_backports[@]}" >/dev/null
fi
echo "install-deps: done"
