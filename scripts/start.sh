#!/usr/bin/env bash
# Sets up (installs what running needs and is missing), builds in Release
# and starts the show.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUIRANDEL_TESTS=OFF -DQUIRANDEL_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target quirandel quirandel-render
exec build/apps/quirandel/quirandel
