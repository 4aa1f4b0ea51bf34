#!/usr/bin/env bash
# Installs, with apt-get, whichever of the Debian packages the build, the show
# and the tests need is missing. Safe to run again: it installs only what is
# not there yet. With --run (scripts/start.sh), only what building and
# running the show needs: no tests, benchmarks, checks or cross-builds.
set -euo pipefail

run_packages=(
    # build
    cmake g++ pkg-config make
    libsdl2-dev libsdl2-mixer-dev libfontconfig-dev libfreetype-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxi-dev libxcb1-dev
    # giving the screen up to a locker: the server's screen saver, logind
    libxss-dev libsystemd-dev
    # the Wayland backend (wayland-scanner is in libwayland-bin)
    libwayland-dev libwayland-bin libxkbcommon-dev wayland-protocols
    # the serif face the captions ask for
    fonts-ipafont-mincho
    # Debian's hardening flags (dpkg-buildflags); the desktop icons are
    # drawn at build time
    dpkg-dev python3
)
test_packages=(
    nlohmann-json3-dev libgtest-dev libbenchmark-dev
    # the formatting check
    clang-format
    # the Windows build: mingw-w64 (posix threads), zlib for it, wine to test it
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine
    # the Windows program's icon is drawn at build time
    python3
    # desktop tests and benchmarks
    xvfb openbox xdotool x11-utils imagemagick wmctrl xscreensaver-data procps xauth
    # a system bus of the tests' own for logind's signals
    dbus-daemon
    # several monitors (RandR) and a screen that changes size (a nested server)
    x11-xserver-utils xserver-xephyr
    # the desktop benchmark: its probe (X Damage, XTest) and the peer display programs
    libxdamage-dev libxtst-dev xscreensaver-data-extra
    # the page: emscripten, the captions' font cut with fontTools (WOFF2 needs
    # brotli), tested in Chromium's headless shell
    emscripten fonttools python3-brotli chromium-headless-shell
    # a real screen-saver host for the display-program mode
    xscreensaver
    # the Debian package: CPack's dependency list (dpkg-shlibdeps, file), its checks,
    # the desktop entries' and the metainfo's validators
    dpkg-dev file lintian libxml2-utils desktop-file-utils appstream
    # the Windows program's pointer under wine (XFixes)
    libxfixes-dev
    # the Wayland backend's tests and benchmark on a headless sway:
    # screenshots (grim), keys (wtype), a screen locker (swaylock), the idle
    # daemon (swayidle)
    sway grim wtype swaylock swayidle
)

packages=("${run_packages[@]}")
if [[ "${1:-}" != "--run" ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
