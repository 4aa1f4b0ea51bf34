#!/usr/bin/env bash
# Sets up (installs what is missing) and cross-builds the Windows programs
# with mingw-w64: build-windows/apps/quirandel/quirandel.exe (and the same
# program as a screen saver, quirandel.scr, beside it) and
# build-windows/apps/quirandel-render/quirandel-render.exe, each one static
# file that runs on 64-bit Windows 8 or later without anything installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      >/dev/null
cmake --build build-windows -j"$(nproc)" --target quirandel quirandel-render
echo "build-windows/apps/quirandel/quirandel.exe"
echo "build-windows/apps/quirandel/quirandel.scr"
echo "build-windows/apps/quirandel-render/quirandel-render.exe"
