#!/usr/bin/env bash
# Builds the fuzz targets of the readers, loaders and other outside input (clang, libFuzzer,
# address and undefined-behaviour sanitizers) in a build folder of their own and runs each one,
# starting from its seeds in seeds/<target>/, one process per target and at most -j at a time.
# (The test build replays each target's seeds once as a test, without clang.)
#
#   run-fuzz.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [TARGET...]
#
# A run's corpus grows in BUILD_DIR/corpus/<target>, its log is BUILD_DIR/logs/<target>.log and
# whatever it finds lands in BUILD_DIR/artifacts/<target>/. The last line gives each target's
# coverage (cov: edges, ft: features); the script fails when any target found something.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
seconds=60
parallel=3
build="$root/build/fuzz"
while getopts "t:j:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzz_all -j"$parallel"

if [ $# -eq 0 ]; then
  set -- $(cd "$build/fuzz" && ls fuzz_* | sort)
fi
mkdir -p "$build/logs"
run_one() {
  local target=$1
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  [ -d "$here/seeds/$target" ] && seeds=("$here/seeds/$target")
  # One process, no forks: -jobs and -workers stay at their default of one.
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" \
      >"$build/logs/$target.log" 2>&1; then
    result=ok
  else
    result=FOUND
  fi
  local cov
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$build/logs/$target.log" | tail -1)
  echo "$target: $result ${cov:-no coverage line}"
}
export -f run_one
export build here seconds
printf '%s\n' "$@" | xargs -P "$parallel" -I{} bash -c 'run_one {}' | tee "$build/logs/summary.txt"
! grep -q FOUND "$build/logs/summary.txt"
