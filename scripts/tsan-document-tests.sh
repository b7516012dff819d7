#!/usr/bin/env bash
# Builds the document's tests (and the reading thread's) with ThreadSanitizer in build/tsan
# and runs them: the background-level worker, the reading thread and the user-interface
# thread share the document, and a data race between them fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(document_tests document_events_tests document_records_tests import_tests)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"} \
  >/dev/null
cmake --build build/tsan -j"${JOBS:-$(nproc)}" --target "${targets[@]}"
export TZ=Asia/Shanghai
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
for t in "${targets[@]}"; do
  echo "== $t"
  (cd build/tsan/bin && ../tests/"$t" --gtest_brief=1) || status=1
done
exit $status
