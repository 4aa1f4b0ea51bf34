#!/usr/bin/env bash
# Sets up (installs what is missing), builds in Release and makes the Debian
# package build-package/quirandel_<version>_amd64.deb with CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DQUIRANDEL_TESTS=OFF \
      -DQUIRANDEL_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB)
