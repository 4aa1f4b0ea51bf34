#!/usr/bin/env bash
# The Windows renderer under wine against the Linux one, for the same
# options: the trace byte for byte, and the frames byte for byte where no
# caption shows (captions are drawn by each system's own font engine; their
# text, place, size and face are in the trace).
#
# usage: render_matches_linux.sh LINUX_RENDER WINDOWS_RENDER FRAMES OPTIONS...
#   FRAMES: the frames without captions to compare, e.g. "pass-0001 pass-0002"
set -euo pipefail
linux=$1 windows=$2 frames=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$linux" "$@" --png "$work/linux" --trace "$work/linux/trace.jsonl" 2>/dev/null
# wine takes the Unix path through its Z: drive.
wine "$windows" "$@" --png "Z:$work/windows" --trace "Z:$work/windows/trace.jsonl" 2>/dev/null

names=(trace.jsonl)
for frame in $frames; do names+=("$frame.png"); done
status=0
for name in "${names[@]}"; do
    if ! cmp "$work/linux/$name" "$work/windows/$name"; then
        echo "$name differs between the Linux and the Windows renderer" >&2
        status=1
    fi
done
exit $status
