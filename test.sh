#!/usr/bin/env bash
# Installs what is missing, builds Tarvex with its tests and benchmarks, and runs every test
# (the ones labelled gui under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=ON
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --build build/test -j"$jobs"
cd build/test
export TZ=Asia/Shanghai
# -noreset: by default the X server resets whenever its last client disconnects, and a gui test
# that connects during that reset is dropped (its toolkit fails to start). With tests starting
# and ending in parallel, the server has no client now and then.
xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" ctest --output-on-failure -j"$jobs" "$@"
