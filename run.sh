#!/usr/bin/env bash
# Installs what is missing, builds Tarvex (Release) and starts it: ./run.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/install-udev-rule.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF
cmake --build build/release --target Tarvex
exec ./build/release/bin/Tarvex "$@"
