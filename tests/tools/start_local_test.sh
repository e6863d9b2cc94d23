#!/usr/bin/env bash
# tools/start-local in a copy of the repository's tools, with cmake, the package installer and
# quorva replaced by stand-ins that write down how they were called.
set -euo pipefail
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/repo/tools" "$work/repo/build/main" "$work/bin"
cp "$source_root/tools/start-local" "$work/repo/tools/"
log=$work/log
printf '#!/bin/sh\nexit 0\n' >"$work/repo/tools/install-deps"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$log" >"$work/bin/cmake"
# shellcheck disable=SC2016  # expanded by the stand-in when it runs
printf '#!/bin/sh\necho "quorva $* QUORVA=$QUORVA" >>"%s"\n' "$log" >"$work/repo/build/main/quorva"
chmod +x "$work/bin/cmake" "$work/repo/build/main/quorva"

# start <expected build jobs> <expected quorva arguments> [start-local arguments ...]
start() {
  local jobs=$1 args=$2
  shift 2
  : >"$log"
  PATH="$work/bin:$PATH" QT_QPA_PLATFORM=offscreen bash "$work/repo/tools/start-local" "$@" 2>/dev/null \
    || fail "start-local $* ended with $?"
  grep -qx "cmake --build build -j $jobs --target quorva rorizu qvaipf" "$log" \
    || fail "start-local $*: expected a build of the three programs with $jobs jobs, got: $(cat "$log")"
  grep -qx "quorva $args QUORVA=$work/repo/data/" "$log" \
    || fail "start-local $*: expected quorva '$args' on the local data folder, got: $(cat "$log")"
  [ -d "$work/repo/data" ] || fail "no data folder"
}

unset CMAKE_BUILD_PARALLEL_LEVEL
start "$(nproc)" "/d=x" /d=x
start 2 "/d=x y" -j 2 /d=x y
start 1 "" --jobs 1
start 3 "" -j3
CMAKE_BUILD_PARALLEL_LEVEL=4 start 4 ""
CMAKE_BUILD_PARALLEL_LEVEL=4 start 2 "" -j 2

# a job count that is no number builds nothing
for bad in "-j x" "-j 0" "-j"; do
  : >"$log"
  # shellcheck disable=SC2086
  if PATH="$work/bin:$PATH" bash "$work/repo/tools/start-local" $bad 2>/dev/null; then
    fail "start-local $bad was accepted"
  fi
  [ ! -s "$log" ] || fail "start-local $bad ran: $(cat "$log")"
done
echo "start-local: all cases pass"
