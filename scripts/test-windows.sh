#!/usr/bin/env bash
# Builds the Windows programs and their tests with mingw-w64 and runs them
# under wine on Xvfb: the unit tests and the renderer against the Linux one
# (CTest in build-windows), then the real quirandel.exe watched by X
# clients (the `wine` label of the Linux build). Called by scripts/test.sh
# after the Linux build, whose renderer and test helpers it uses.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DQUIRANDEL_WERROR=ON -DQUIRANDEL_TESTS=ON \
      -DQUIRANDEL_LINUX_RENDER="$PWD/build/apps/quirandel-render/quirandel-render" >/dev/null
cmake --build build-windows -j"$jobs"
cmake -S . -B build -DQUIRANDEL_WINDOWS_PROGRAM="$PWD/build-windows/apps/quirandel/quirandel.exe" \
      >/dev/null
cmake --build build -j"$jobs" --target quirandel-render wine_desktop_tests

source scripts/wine-session.sh
wine_session_begin
wine_keep_desktop build-windows/tests/wine/keep_desktop.exe
ctest --test-dir build-windows --output-on-failure -j"$jobs"
# The desktop tests bring X servers of their own. Once in a few hundred
# runs wine leaves the show running after its click (not reproduced in 90
# runs in a row, loaded or not), so a failed one is run again: a fault of
# the program fails twice.
wine_display_end
ctest --test-dir build --output-on-failure -L wine --repeat until-pass:2
