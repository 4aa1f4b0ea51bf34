#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and writes
# build-windows/quirandel-<version>-win64.zip: quirandel.exe,
# quirandel.scr, quirandel-render.exe, README.txt for Windows users and
# LICENSE.txt (the repository's LICENSE), at the zip's top (Explorer's
# "Extract All" makes the folder). The version is the project's (project()
# in CMakeLists.txt), as the Debian package's.
# usage: package-windows.sh [BUILD_DIR]   (with BUILD_DIR: zip what is built there)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-}
if [[ -z $build ]]; then
    scripts/build-windows.sh >/dev/null
    build=build-windows
fi
build=$(realpath "$build")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "package-windows: no project version in $build" >&2; exit 1; }
name=quirandel-$version-win64
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/$name"
cp "$build/apps/quirandel/quirandel.exe" "$build/apps/quirandel/quirandel.scr" \
   "$build/apps/quirandel-render/quirandel-render.exe" "$staging/$name/"

# Notepad on older Windows wants CRLF line ends.
crlf() { sed 's/$/\r/'; }
crlf >"$staging/$name/README.txt" <<TEXT
QUIRANDEL $version for 64-bit Windows 8 or later

quirandel.exe        the show: double-click it. A click or a character key
                     ends it.
quirandel.scr        the same show as a screen saver.
quirandel-render.exe the offline renderer, for a console window
                     (quirandel-render --help).

Nothing to install: each file runs on its own.

The screen saver
  Right-click quirandel.scr and choose Install. The Screen Saver Settings
  open with QUIRANDEL chosen; Windows remembers the file where it is, so
  keep it there. To offer it to every user, copy it into
  C:\\Windows\\System32 as an administrator instead.

Music
  Put a wave file named qr-bgm.wav beside quirandel.exe or quirandel.scr
  and it loops while the show runs. Or open the screen saver's
  Settings... and Browse... for a wave file of your own: it plays
  whenever there is no qr-bgm.wav beside the program. A broken file is
  silence.

Windows SmartScreen
  These files are not signed, so Windows may say "Windows protected your
  PC" when you first start one. Choose "More info", then "Run anyway".
  To keep it from asking for every file, right-click the downloaded zip
  before extracting it, choose Properties, tick "Unblock" and press OK.

MIT licence: see LICENSE.txt.
TEXT
crlf <LICENSE >"$staging/$name/LICENSE.txt"

zip=$build/$name.zip
rm -f "$zip"
(cd "$staging" && python3 - "$zip" "$name" <<'PY'
import os, sys, zipfile
out, top = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in sorted(os.listdir(top)):
        z.write(os.path.join(top, name), name)
PY
)
echo "$zip"
