#!/usr/bin/env bash
# The desktop benchmark: the real program on a private X server (Xvfb with
# openbox), measured from outside, beside two peer display programs (helix
# and xspirograph) on the same server for the same time, at 1920x1080 and
# then at 3840x2160, each on a server of its own.
#
#   bench/desktop.sh [--size WxH]... [PROGRAM]
#   bench/desktop.sh [--size WxH]... --launches N [PROGRAM...]
#   bench/desktop.sh [--size WxH]... --saver-launches N [PROGRAM...]
#
# The first form, at each size: 7 launches to the title card (their median),
# then one run of the first figure (pace, CPU, peak RSS, click to end), then
# the peers for as long as the figure ran, and a summary of the four figures
# of every size at the end. The second form only launches the program N
# times and prints launch to title card and the peak RSS by then for each,
# with the median, and the time from a click among the first strokes to the
# end: a quick check of start-up and exit. The third does the same for the
# display program (PROGRAM --root, drawing on the root window), ended with
# SIGTERM in its title card. With several programs, their launches take
# turns on the same server: a fair comparison on a busy machine. --size
# (repeatable) replaces the two sizes.
#
# PROGRAM defaults to build/apps/quirandel/quirandel; when it or the probe is
# missing, the script installs what is missing and builds both in build/
# (Release). Takes about two minutes. Nothing else may run a copy of the
# program as the same user meanwhile: it allows one copy per user.
#
# How each figure is taken (see bench/desktop_probe.cpp):
# - launch to title card: from fork until the title's gold pixels can be read
#   back from the X server (checked at every drawing operation);
# - strokes: the show presents once per stroke, so the X Damage operations
#   between the title card's clear and the next full-screen clear are the
#   strokes of the first figure; their count gives the step (1201, 721 or 515
#   strokes for 30, 50 or 70 ms pauses);
# - pace: wall time from the first stroke on the screen to the last, against
#   the sum of the pauses between them, (strokes - 1) x pause;
# - CPU: time on the CPU from /proc/<pid>/schedstat (nanoseconds; else
#   utime + stime from /proc/<pid>/stat) of the program and of Xvfb,
#   sampled at the first and the last stroke;
# - peak RSS: VmHWM of /proc/<pid>/status at the end of the first figure;
# - click to end: from the XTest click (in a pause of the second figure) until
#   wait4() reports the process gone.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUIRANDEL_BUILD_DIR:-build}
launches=0
mode=show
sizes=()
while (($# > 0)); do
    case "$1" in
        --size)
            sizes+=("$2")
            shift 2
            ;;
        --launches | --saver-launches)
            mode=launch
            [[ "$1" == "--saver-launches" ]] && mode=saver
            launches=$2
            shift 2
            ;;
        *) break ;;
    esac
done
((${#sizes[@]} > 0)) || sizes=(1920x1080 3840x2160)
((launches > 0)) || launches=7
program=${1:-$build/apps/quirandel/quirandel}
# More programs after the first: launches take turns between them.
programs=("$program" "${@:2}")
probe=$build/bench/quirandel-desktop-probe
peers=(/usr/libexec/xscreensaver/helix /usr/libexec/xscreensaver/xspirograph)

if [[ ! -x "$program" || ! -x "$probe" ]]; then
    scripts/setup.sh
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target quirandel quirandel-desktop-probe
fi

work=$(mktemp -d)
pids=()
stop_all() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    pids=()
}
cleanup() {
    stop_all
    rm -rf "$work"
}
trap cleanup EXIT

# A private server of the given size on a free display number, which it
# tells on fd 3, with openbox on it.
start_server() {
    local size=$1
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" \
        2>"$work/xvfb.log" &
    server=$!
    pids+=("$server")
    for _ in $(seq 100); do
        [[ -s "$work/display" ]] && break
        sleep 0.05
    done
    [[ -s "$work/display" ]] || { echo "desktop.sh: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    unset WAYLAND_DISPLAY

    openbox >"$work/openbox.log" 2>&1 &
    pids+=("$!")
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
}

value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
calc() { awk "BEGIN { printf \"$1\n\", $2 }"; }

# N launches to the title card (of the show, or of the display program when
# $1 is saver) of each program named after the count, taking turns so that
# each sees the same load; prints each launch and the medians, and leaves
# the first program's median in $median_title.
run_launches() {
    local kind=$1 count=$2 out ending title p
    shift 2
    local programs=("$@")
    for ((p = 0; p < ${#programs[@]}; p++)); do rm -f "$work/titles$p"; done
    for ((i = 1; i <= count; i++)); do
        for ((p = 0; p < ${#programs[@]}; p++)); do
            out="$work/launch$i.$p"
            if [[ $kind == saver ]]; then
                "$probe" saver "$server" -- "${programs[p]}" --root >"$out" 2>"$work/launch.err" ||
                    { cat "$work/launch.err" >&2; exit 1; }
                ending=signal_to_exit_s
            else
                until "$probe" launch "$server" -- "${programs[p]}" >"$out" 2>"$work/launch.err"; do
                    sleep 2  # a copy still ending elsewhere
                done
                ending=click_to_exit_s
            fi
            title=$(calc "%.1f" "$(value "$out" title_s) * 1000")
            echo "$title" >>"$work/titles$p"
            label=""
            ((${#programs[@]} > 1)) && label=" [${programs[p]}]"
            calc "  launch $i$label: title card %.1f ms, CPU program %.3f s, peak RSS %.1f MB, ${ending%_s} %.1f ms" \
                "$title, $(value "$out" cpu_program_s), $(value "$out" vmhwm_kb) / 1024, $(value "$out" $ending) * 1000"
            sleep 0.5
        done
    done
    for ((p = ${#programs[@]} - 1; p >= 0; p--)); do
        median_title=$(sort -n "$work/titles$p" |
            awk '{ v[NR] = $1 } END { printf "%.1f (%.1f-%.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }')
        echo "  median title card: $median_title ms [${programs[p]}]"
    done
}

cpu_model=$(awk -F: '/^model name/ { sub(/^ /, "", $2); print $2; exit }' /proc/cpuinfo)
echo "machine: $(nproc) cores, $cpu_model; $(uname -sr)"
echo "program: $program"

if [[ $mode != show ]]; then
    for size in "${sizes[@]}"; do
        start_server "$size"
        echo
        echo "Xvfb $DISPLAY ${size}x24 with openbox: $launches launches"
        run_launches "$mode" "$launches" "${programs[@]}"
        stop_all
    done
    exit 0
fi

summary=()
for size in "${sizes[@]}"; do
    start_server "$size"
    echo
    echo "=== Xvfb $DISPLAY ${size}x24 with openbox"

    # The X server's own idle cost, for reference.
    idle_before=$(awk '{ print $14 + $15 }' "/proc/$server/stat")
    sleep 5
    idle_after=$(awk '{ print $14 + $15 }' "/proc/$server/stat")
    ticks=$(getconf CLK_TCK)
    calc "X server idle: %.3f %% of one core" "($idle_after - $idle_before) / $ticks / 5 * 100"
    echo

    echo "quirandel, $launches launches"
    run_launches show "$launches" "$program"
    echo

    # The show. One retry covers a copy of the program still ending elsewhere.
    show="$work/show"
    if ! "$probe" show "$server" -- "$program" >"$show" 2>"$work/show.err"; then
        sleep 2
        "$probe" show "$server" -- "$program" >"$show" 2>"$work/show.err" || {
            cat "$work/show.err" >&2
            exit 1
        }
    fi
    strokes=$(value "$show" strokes)
    case "$strokes" in
        1201) pause_ms=30 ;;
        721) pause_ms=50 ;;
        515) pause_ms=70 ;;
        *) pause_ms=$(calc "%.0f" "36040 / $strokes") ;;
    esac
    first=$(value "$show" first_stroke_s)
    last=$(value "$show" last_stroke_s)
    span=$(calc "%.6f" "$last - $first")
    pauses=$(calc "%.6f" "($strokes - 1) * $pause_ms / 1000")
    prog_cpu=$(value "$show" figure_cpu_program_s)
    serv_cpu=$(value "$show" figure_cpu_server_s)
    show_rss=$(value "$show" vmhwm_kb)

    echo "quirandel, first figure"
    calc "  launch to title card on screen: %.1f ms" "$(value "$show" title_s) * 1000"
    echo "  strokes: $strokes (pause $pause_ms ms)"
    calc "  first to last stroke: %.3f s; pauses between them: %.3f s; off by %+.2f %%" \
        "$span, $pauses, ($span / $pauses - 1) * 100"
    calc "  next clear %.3f s after the last stroke (the rest is 1 s)" "$(value "$show" rest_gap_s)"
    calc "  CPU program: %.3f s = %.4f ms per stroke = %.3f %% of one core" \
        "$prog_cpu, $prog_cpu * 1000 / ($strokes - 1), $prog_cpu / $span * 100"
    calc "  CPU X server: %.3f s = %.4f ms per stroke = %.3f %% of one core" \
        "$serv_cpu, $serv_cpu * 1000 / ($strokes - 1), $serv_cpu / $span * 100"
    calc "  CPU program + X server: %.3f %% of one core" "($prog_cpu + $serv_cpu) / $span * 100"
    calc "  peak RSS (VmHWM): %.1f MB" "$show_rss / 1024"
    calc "  click to process ended: %.1f ms (pause %d ms)" \
        "$(value "$show" click_to_exit_s) * 1000, $pause_ms"
    echo

    # The peers, full-screen on the root window, for as long as the figure ran.
    show_pct=$(calc "%.6f" "($prog_cpu + $serv_cpu) / $span * 100")
    peer_line=""
    for peer in "${peers[@]}"; do
        name=$(basename "$peer")
        out="$work/$name"
        if [[ ! -x "$peer" ]]; then
            echo "$name: not installed (xscreensaver-data-extra)"
            continue
        fi
        "$probe" peer "$server" "$span" -- "$peer" -root >"$out" 2>"$work/$name.err" || {
            echo "$name: $(cat "$work/$name.err")"
            continue
        }
        wall=$(value "$out" wall_s)
        p_cpu=$(value "$out" cpu_program_s)
        s_cpu=$(value "$out" cpu_server_s)
        rss=$(value "$out" vmhwm_kb)
        pct=$(calc "%.6f" "($p_cpu + $s_cpu) / $wall * 100")
        echo "$name -root, $(calc "%.1f" "$wall") s"
        calc "  first pixels: %.1f ms after launch" "$(value "$out" first_pixels_s) * 1000"
        calc "  CPU program: %.3f s = %.3f %% of one core" "$p_cpu, $p_cpu / $wall * 100"
        calc "  CPU X server: %.3f s = %.3f %% of one core" "$s_cpu, $s_cpu / $wall * 100"
        calc "  CPU program + X server: %.3f %% of one core" "$pct"
        calc "  peak RSS (VmHWM): %.1f MB" "$rss / 1024"
        calc "  quirandel / $name: CPU %.2f, peak RSS %.2f" "$show_pct / $pct, $show_rss / $rss"
        peer_line+=$(calc "; $name %.1f ms, %.1f MB, %.2f %%" \
            "$(value "$out" first_pixels_s) * 1000, $rss / 1024, $pct")
        echo
    done
    stop_all
    summary+=("$size: title card $median_title ms; peak RSS $(calc "%.1f" "$show_rss / 1024") MB; CPU $(calc "%.2f" "$show_pct") % ($pause_ms ms pauses)$peer_line")
done

echo "=== summary (quirandel: median launch to title card, peak RSS, CPU program + X server;"
echo "    peers: first pixels, peak RSS, CPU program + X server)"
for line in "${summary[@]}"; do
    echo "$line"
done
