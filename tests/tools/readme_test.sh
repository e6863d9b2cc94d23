#!/usr/bin/env bash
# Every folder that README.md's layout names exists in the repository.
set -euo pipefail
root=$1
layout=$(awk '/^## Layout/ {on = 1; next} on && /^## / {exit} on' "$root/README.md")
[ -n "$layout" ] || { echo "FAIL: README.md has no Layout section" >&2; exit 1; }
folders=$(grep -oE '(^|[[:space:](])[a-z_]+(/[a-z_]+)*/' <<<"$layout" | sed -E 's/^[[:space:](]//' | sort -u)
[ -n "$folders" ] || { echo "FAIL: the Layout section names no folder" >&2; exit 1; }
missing=0
for f in $folders; do
  if [ ! -d "$root/$f" ]; then
    echo "FAIL: README.md names $f, which does not exist" >&2
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "README.md: $(wc -w <<<"$folders") folders, all there"
exit $missing
