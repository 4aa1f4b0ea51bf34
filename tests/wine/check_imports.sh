#!/usr/bin/env bash
# The Windows programs are self-contained: every DLL they import is one of
# the system's own.
# usage: check_imports.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift
system='^(GDI32|IMM32|KERNEL32|USER32|WINMM|msvcrt)\.dll$'
status=0
for program in "$@"; do
    imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [[ -n $imports ]] || { echo "$program: no import table read" >&2; status=1; }
    while read -r dll; do
        [[ -z $dll || $dll =~ $system ]] || { echo "$program imports $dll" >&2; status=1; }
    done <<<"$imports"
done
exit $status
