#!/usr/bin/env bash
# Builds the fuzz targets of the readers, loaders and other outside input (clang, libFuzzer,
# address and undefined-behaviour sanitizers) in a build folder of their own and runs each one,
# starting from its seeds in seeds/<target>/ and the generated ones (fuzz_make_seeds: shapes
# that cross the readers' budgets), one process per target and at most -j at a time. Inputs may
# be as large as MAX_LEN bytes (1 MB unless set) and a run may hold RSS_MB of memory (1536 unless
# set): a read past its budget is a finding.
# The workbook target reads under the workbook reader's budget rule at 1/1024 of its size
# (fuzz_workbook.cpp), so that its bombs are refused within milliseconds, and checks the heap's
# growth during each read against that budget, which holds at any scale. The .xls target runs
# the parser's code in its own process; the leaks of the library under it are suppressed
# (lsan.supp: the program runs it in a short-lived helper process).
# (The test build replays each target's seeds once as a test, without clang.)
#
#   run-fuzz.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [TARGET...]
#
# A run's corpus grows in BUILD_DIR/corpus/<target>, its log is BUILD_DIR/logs/<target>.log and
# whatever it finds lands in BUILD_DIR/artifacts/<target>/. The last line gives each target's
# coverage (cov: edges, ft: features) and its rate: inputs per second of the run, and per second
# of the processor time it had (the same on an idle machine; on a loaded one the first falls
# with the share of a processor each run gets). The script fails when any target found
# something.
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
"$build/fuzz-tools/fuzz_make_seeds" "$build/generated-seeds" >/dev/null
max_len=${MAX_LEN:-1048576}
rss_mb=${RSS_MB:-1536}
run_one() {
  local target=$1
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  [ -d "$here/seeds/$target" ] && seeds=("$here/seeds/$target")
  [ -d "$build/generated-seeds/$target" ] && seeds+=("$build/generated-seeds/$target")
  # One process, no forks: -jobs and -workers stay at their default of one.
  local TIMEFORMAT='%U %S'
  if { time "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb="$rss_mb" \
      -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" \
      >"$build/logs/$target.log" 2>&1; } 2>"$build/logs/$target.cpu"; then
    result=ok
  else
    result=FOUND
  fi
  local cov runs secs cpu
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$build/logs/$target.log" | tail -1)
  runs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$build/logs/$target.log" | grep -Eo '[0-9]+$')
  secs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$build/logs/$target.log" | grep -Eo 'in [0-9]+' | grep -Eo '[0-9]+')
  cpu=$(awk 'NF == 2 { printf "%d", $1 + $2 + 0.5 }' "$build/logs/$target.cpu")
  local per_cpu=""
  [ -n "$runs" ] && [ "${cpu:-0}" -gt 0 ] && per_cpu=", $((runs / cpu))/s of $cpu s processor time"
  echo "$target: $result ${cov:-no coverage line} runs ${runs:-?} in ${secs:-$seconds} s (${runs:+$((runs / ${secs:-$seconds}))}/s$per_cpu)"
}
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export -f run_one
export build here seconds max_len rss_mb
printf '%s\n' "$@" | xargs -P "$parallel" -I{} bash -c 'run_one {}' | tee "$build/logs/summary.txt"
! grep -q FOUND "$build/logs/summary.txt"
