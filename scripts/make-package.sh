#!/usr/bin/env bash
# Builds Tarvex as ./run.sh does (Release, without tests, in build/release) and makes its
# Debian package there:
#   ./scripts/make-package.sh          -> build/release/tarvex_VERSION_ARCH.deb
# Install it with: sudo apt install ./build/release/tarvex_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF
cmake --build build/release
(cd build/release && cpack -G DEB)
ls build/release/tarvex_*.deb
