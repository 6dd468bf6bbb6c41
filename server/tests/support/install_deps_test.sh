#!/usr/bin/env bash
# scripts/install-deps.sh asks dpkg before apt: with every package present it
# runs no apt-get at all (no update, so no network) and prints nothing; with
# one missing it updates once and installs only that one; --check lists the
# missing ones and changes nothing. dpkg-query, apt-get and sudo are
# stand-ins on PATH: dpkg-query knows every package as installed (SQLCipher
# at 4.6) but those named in $MISSING, apt-get writes what it was asked into
# a log, sudo runs its command.
#
#   install_deps_test.sh SOURCE_DIR
set -euo pipefail
src=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/mirel-install-deps.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir "$root/bin"
cat >"$root/bin/dpkg-query" <<'STAND_IN'
#!/usr/bin/env bash
# -W -f=FORMAT PACKAGE...: "name installed version" per package it knows
# (SQLCipher at $SQLCIPHER_VERSION when set).
shift 2
status=0
for p in "$@"; do
  case " $MISSING " in
    *" $p "*) echo "dpkg-query: no packages found matching $p" >&2; status=1 ;;
    *) case "$p" in *sqlcipher*) echo "$p installed ${SQLCIPHER_VERSION:-4.6.1-2}" ;; *) echo "$p installed 1.0" ;; esac ;;
  esac
done
exit $status
STAND_IN
printf '#!/usr/bin/env bash\necho "apt-get $*" >>"$APT_LOG"\n' >"$root/bin/apt-get"
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$root/bin/sudo"
chmod +x "$root/bin/"*

run() {  # run "MISSING..." ARGS... -> output in $root/out, apt calls in $root/apt, status in $rc
  : >"$root/apt"
  rc=0
  MISSING=$1 APT_LOG=$root/apt PATH=$root/bin:$PATH bash "$src/scripts/install-deps.sh" "${@:2}" >"$root/out" 2>&1 || rc=$?
}

run "" --app
[ "$rc" = 0 ] || fail "all present: status $rc"
[ ! -s "$root/apt" ] || fail "all present, yet apt-get ran: $(cat "$root/apt")"
[ ! -s "$root/out" ] || fail "all present, yet it printed: $(cat "$root/out")"

run cmake --check
[ "$rc" = 1 ] || fail "--check with cmake missing: status $rc"
[ "$(cat "$root/out")" = cmake ] || fail "--check listed: $(cat "$root/out")"
[ ! -s "$root/apt" ] || fail "--check ran apt-get: $(cat "$root/apt")"

# The main suite's SQLCipher 3 is not enough: both backports packages are due.
SQLCIPHER_VERSION=3.4.1-2 run "" --check
[ "$rc" = 1 ] && [ "$(cat "$root/out")" = "libsqlcipher-dev
sqlcipher" ] || fail "--check with SQLCipher 3: status $rc, listed $(cat "$root/out")"

run cmake
[ "$rc" = 0 ] || fail "cmake missing: status $rc: $(cat "$root/out")"
[ "$(cat "$root/apt")" = "apt-get update -qq
apt-get install -y -qq --no-install-recommends cmake" ] || fail "cmake missing, apt-get was asked: $(cat "$root/apt")"
echo "install-deps: nothing touched when all is present, only the missing package installed"
