#!/usr/bin/env bash
# Runs an already built suite again as an unprivileged user, on the same
# build, headless:
#   tools/test_as_user.sh [BUILD_DIR [USER]] [-- CTEST_ARGUMENTS...]
# (defaults build-test and nobody).  Needs root, to become the user through
# setpriv.  The user must be able to reach and read the build folder; it
# writes only where the suite writes: the tests' own home folders, CTest's
# log folder and a temporary folder of its own (TMPDIR), which are given to
# it for the run and back to the build's owner after it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-test
user=nobody
if [ $# -gt 0 ] && [ "$1" != -- ]; then build=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != -- ]; then user=$1; shift; fi
[ "${1:-}" = -- ] && shift

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: run as root, to run the suite as $user" >&2
    exit 2
fi
uid=$(id -u "$user")
gid=$(id -g "$user")
as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --reset-env)

build=$(realpath "$build")
# A clone in a private folder (root's home, say) is out of the user's reach:
# each folder above the sources and the build that the user may not pass
# through is opened to that user alone, to pass through only, for the run.
opened=()
cleanup() {
    [ ${#opened[@]} -eq 0 ] || setfacl -x "u:$uid" "${opened[@]}" || true
}
trap cleanup EXIT
for top in "$PWD" "$build"; do
    up=$(dirname "$top")
    while :; do
        if ! "${as_user[@]}" test -x "$up"; then
            setfacl -m "u:$uid:--x" "$up" 2>/dev/null && opened+=("$up")
        fi
        [ "$up" = / ] && break
        up=$(dirname "$up")
    done
done
if ! "${as_user[@]}" test -r "$build/CTestTestfile.cmake" -a -x "$build"; then
    echo "$0: $user cannot read $build (every folder above it must be open to others)" >&2
    exit 2
fi

temp=$(mktemp -d "${TMPDIR:-/tmp}/talver-suite-$user.XXXXXX")
chown "$uid:$gid" "$temp"

# The homes and state folders the tests are given (their ENVIRONMENT), made
# the user's.
mkdir -p "$build/Testing"
mapfile -t homes < <(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin).get("tests", []):
    for p in test.get("properties", []):
        if p["name"] == "ENVIRONMENT":
            for v in p["value"]:
                name, _, value = v.partition("=")
                if name in ("HOME", "XDG_STATE_HOME"):
                    print(value)
')
for home in "${homes[@]}"; do
    mkdir -p "$home"
    # A run as root may have made the folders above a home itself, private
    # to root; the user must be able to pass through them.
    up=$(dirname "$home")
    while [ "$up" != "$build" ] && [ "${up#"$build"/}" != "$up" ]; do
        chmod a+rx "$up"
        up=$(dirname "$up")
    done
done
# Given back afterwards: a state folder that is not its user's own is
# refused, and the build's owner runs the suite next.
owner=$(stat -c %u:%g "$build")
trap 'chown -R "$owner" "$build/Testing" "${homes[@]}"; rm -rf "$temp"; cleanup' EXIT
chown -R "$uid:$gid" "$build/Testing" "${homes[@]}"

echo "== the suite as $user (uid $uid)"
"${as_user[@]}" env PATH="$PATH" TMPDIR="$temp" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
