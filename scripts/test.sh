#!/usr/bin/env bash
# Sets up (installs what is missing), builds and runs every test: the page
# in web/dist/, the Release build with all tests (desktop ones start their
# own X servers, the page's run in headless Chromium), then
# all of them again on an address/undefined-sanitizer build, the real program
# on the desktop included (its leak check ignores what the libraries listed in
# tests/sanitizer/lsan.supp keep for the process's life), the music player's
# sound thread under ThreadSanitizer, then the Windows programs and their
# tests under wine (scripts/test-windows.sh). It starts with the formatting
# check; warnings are errors in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

# Every C++ file as clang-format writes it with the repository's .clang-format.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# The page (web/dist/), built with emscripten; the Release build's tests
# include it in headless Chromium.
cmake --preset web >/dev/null
cmake --build --preset web

# The Linux build also holds the X clients that watch the Windows program
# under wine (label `wine`, run by scripts/test-windows.sh).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUIRANDEL_WERROR=ON -DQUIRANDEL_TESTS=ON \
      -DQUIRANDEL_BENCH=ON -DQUIRANDEL_WEB_TESTS=ON \
      -DQUIRANDEL_WINDOWS_PROGRAM="$PWD/build-windows/apps/quirandel/quirandel.exe" >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -LE wine

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUIRANDEL_WERROR=ON \
      -DQUIRANDEL_SANITIZE=address,undefined -DQUIRANDEL_TESTS=ON -DQUIRANDEL_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# The music player's sound thread and the lock it shares with the show,
# under ThreadSanitizer: only that test is built, to keep this short.
cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=Debug -DQUIRANDEL_WERROR=ON \
      -DQUIRANDEL_SANITIZE=thread -DQUIRANDEL_TESTS=ON -DQUIRANDEL_BENCH=OFF >/dev/null
cmake --build build-thread -j"$jobs" --target music_player_tests
ctest --test-dir build-thread --output-on-failure -R '^MusicPlayerThread[.]'

scripts/test-windows.sh
