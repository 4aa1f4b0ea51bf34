# Functions for running the Windows programs under wine in tests; sourced by
# scripts/test-windows.sh.
#
# A session is a fresh wine prefix of its own (about 700 MB, removed at the
# end) with a persistent wineserver: without one, every program waits about
# 3 s for the server it starts itself, and test discovery can hang. The
# prefix is booted with a display set (one booted without leaves a desktop
# process behind that gives later programs no window at all), on an Xvfb of
# the session's own. wine's desktop process follows the display of the
# first windowed program; a program on another display while it lives can
# fail in wine's X11 driver, so that display is closed before the desktop
# tests, which each bring their own X server.

wine_session_begin() {
    WINE_SESSION_ROOT=$(mktemp -d /tmp/quirandel-wine-XXXXXX)
    export WINEPREFIX=$WINE_SESSION_ROOT/prefix
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No .NET or Gecko installer, no menu entries on the host.
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
    trap wine_session_end EXIT
    wine_display_begin
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    # A crash ends with its status instead of waiting in a dialog; no sound
    # driver (and none of ALSA's complaints) unless a test asks for one.
    cat >"$WINE_SESSION_ROOT/session.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"=""
REG
    wine regedit /S "Z:$WINE_SESSION_ROOT/session.reg" </dev/null >/dev/null 2>&1
}

# An Xvfb for the session's own display, set as DISPLAY, managed by openbox:
# without a window manager wine waits about 2 s whenever it hides a
# captioned window, a dialog or a message box, as the screen saver's tests
# do.
wine_display_begin() {
    local fd=$WINE_SESSION_ROOT/display
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd" </dev/null >/dev/null 2>&1 &
    WINE_SESSION_XVFB=$!
    for _ in $(seq 100); do
        [[ -s $fd ]] && break
        sleep 0.1
    done
    export DISPLAY=:$(tr -d '\n' <"$fd")
    openbox </dev/null >/dev/null 2>&1 &
    WINE_SESSION_OPENBOX=$!
}

# A hidden window of our own keeps wine's desktop process alive while the
# tests come and go.
wine_keep_desktop() {
    wine "$1" </dev/null >/dev/null 2>&1 &
    WINE_SESSION_KEEPER=$!
}

# The session's display goes, and with it wine's desktop process.
wine_display_end() {
    [[ -n ${WINE_SESSION_KEEPER:-} ]] && kill "$WINE_SESSION_KEEPER" 2>/dev/null
    [[ -n ${WINE_SESSION_OPENBOX:-} ]] && kill "$WINE_SESSION_OPENBOX" 2>/dev/null
    [[ -n ${WINE_SESSION_XVFB:-} ]] && kill "$WINE_SESSION_XVFB" 2>/dev/null
    wait "${WINE_SESSION_KEEPER:-}" "${WINE_SESSION_OPENBOX:-}" "${WINE_SESSION_XVFB:-}" \
        2>/dev/null || true
    WINE_SESSION_KEEPER= WINE_SESSION_OPENBOX= WINE_SESSION_XVFB=
    unset DISPLAY
    # Until the desktop process of this prefix has gone.
    for _ in $(seq 100); do
        wine_desktop_running || break
        sleep 0.1
    done
}

wine_desktop_running() {
    local pid
    for pid in $(pgrep -f 'explorer.exe /desktop'); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            return 0
    done
    return 1
}

wine_session_end() {
    wine_display_end
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINE_SESSION_ROOT"
}
