#!/usr/bin/env bash
# Builds the Debian package qdarchives_<version>_<arch>.deb into build-package/.
# Install it with: sudo apt install ./build-package/qdarchives_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_BUILD_TESTS=OFF -DQD_BUILD_BENCH=OFF
cmake --build build-package --parallel "$(nproc)"
(cd build-package && cpack -G DEB)
ls -1 build-package/qdarchives_*.deb
