#!/usr/bin/env bash
# Every folder that README.md's layout names exists: in the repository, or, for the names under
# build/, in the build folder the tests run from (wherever that folder is).
set -euo pipefail
root=$1
build=${2:-$root/build}
layout=$(awk '/^## Layout/ {on = 1; next} on && /^## / {exit} on' "$root/README.md")
[ -n "$layout" ] || { echo "FAIL: README.md has no Layout section" >&2; exit 1; }
folders=$(grep -oE '(^|[[:space:](])[a-z_]+(/[a-z_]+)*/' <<<"$layout" | sed -E 's/^[[:space:](]//' | sort -u)
[ -n "$folders" ] || { echo "FAIL: the Layout section names no folder" >&2; exit 1; }
missing=0
for f in $folders; do
  case $f in
    build/) where=$build ;;
    build/*) where=$build/${f#build/} ;;
    *) where=$root/$f ;;
  esac
  if [ ! -d "$where" ]; then
    echo "FAIL: README.md names $f, which does not exist ($where)" >&2
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "README.md: $(wc -w <<<"$folders") folders, all there"
exit $missing
