#!/usr/bin/env bash
# The Windows programs are self-contained: every DLL they import is one of
# the system's own. And they never keep the session from going idle: no
# call that keeps the system or the display awake, and none that makes
# input (which would restart the idle count before the screen saver or the
# lock).
# usage: check_imports.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift
# Matched in capitals: the linker keeps each import library's own spelling.
system='^(ADVAPI32|COMDLG32|GDI32|IMM32|KERNEL32|MSVCRT|SHELL32|USER32|WINMM)\.DLL$'
keeps_awake='^(SetThreadExecutionState|PowerCreateRequest|PowerSetRequest|SendInput|keybd_event|mouse_event)$'
status=0
for program in "$@"; do
    table=$("$objdump" -p "$program")
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$table")
    [[ -n $imports ]] || { echo "$program: no import table read" >&2; status=1; }
    while read -r dll; do
        [[ -z $dll || ${dll^^} =~ $system ]] || { echo "$program imports $dll" >&2; status=1; }
    done <<<"$imports"
    # The import tables list each function as address, hint and name.
    while read -r name; do
        if [[ $name =~ $keeps_awake ]]; then
            echo "$program imports $name" >&2
            status=1
        fi
    done < <(awk '/DLL Name:/ { in_table = 1; next } in_table && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' <<<"$table")
done
exit $status
