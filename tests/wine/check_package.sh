#!/usr/bin/env bash
# The zip a Windows user downloads: scripts/package-windows.sh run on a
# finished Windows build, then listed. It holds the three programs, the
# notes and the licence at its top, nothing else, and the programs are the
# ones built.
# usage: check_package.sh PACKAGE_SCRIPT BUILD_DIR
set -euo pipefail
script=$1
build=$2
zip=$("$script" "$build" | tail -n 1)
listing=$(python3 -m zipfile -l "$zip" | awk 'NR > 1 { print $1 }' | sort | tr '\n' ' ')
expected="LICENSE.txt README.txt quirandel-render.exe quirandel.exe quirandel.scr "
[[ $listing == "$expected" ]] || { echo "the zip holds: $listing" >&2; exit 1; }
extracted=$(mktemp -d)
trap 'rm -rf "$extracted"' EXIT
python3 -m zipfile -e "$zip" "$extracted"
status=0
cmp -s "$extracted/quirandel.exe" "$build/apps/quirandel/quirandel.exe" || { echo "quirandel.exe differs" >&2; status=1; }
cmp -s "$extracted/quirandel.scr" "$build/apps/quirandel/quirandel.scr" || { echo "quirandel.scr differs" >&2; status=1; }
grep -q "^Copyright (c) 2026 The QUIRANDEL developers" "$extracted/LICENSE.txt" || { echo "no copyright line" >&2; status=1; }
for words in "choose Install" "qr-bgm.wav" "Run anyway" "Unblock"; do
    grep -q "$words" "$extracted/README.txt" || { echo "README.txt says nothing of \"$words\"" >&2; status=1; }
done
echo "$zip: $(stat -c %s "$zip") bytes"
exit $status
