#!/usr/bin/env bash
# shellcheck disable=SC2016  # (the scripts handed to bash -c and eval expand there)
# .ci/run guards its own folder: each unsafe cache planted in a scratch folder (never the real
# one: TARVEX_CI_CACHE names the scratch) is refused with its reason and status 2, before CI puts
# anything into it; a held CI lock makes a run wait, saying which run it waits for, until it is
# released; a busy package manager on this machine makes the install wait, naming it.
# TARVEX_CI_CHECK_ONLY=1 stops .ci/run after its checks and lock. The cases of another user's
# folder or file need root (to give them away); without it they are skipped, said so.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
me=$(id -u)

# ci CACHE: .ci/run's check of CACHE; its lines in $out, its status in $status.
ci() {
  status=0
  out=$(env -u TARVEX_CI_DIRECT -u TARVEX_CI_IN_BARE_ROOT -u TARVEX_CI_REFRESH TARVEX_CI_CACHE=$1 TARVEX_CI_CHECK_ONLY=1 timeout 60 "$here/.ci/run" 2>&1) || status=$?
}

# The planted cases. plant NAME makes the case in $scratch/NAME and prints the cache to check.
plant() {
  local c=$scratch/$1
  mkdir "$c"
  case $1 in
    fresh) echo "$c/a/b/cache" ;;
    own-755) mkdir -m 755 "$c/cache" && echo "$c/cache" ;;
    in-sticky-1777) mkdir -m 1777 "$c/tmp" && echo "$c/tmp/cache" ;;
    mode-777) mkdir -m 777 "$c/cache" && echo "$c/cache" ;;
    mode-770) mkdir -m 770 "$c/cache" && echo "$c/cache" ;;
    link-as-cache) mkdir -m 700 "$c/elsewhere" && ln -s elsewhere "$c/cache" && echo "$c/cache" ;;
    in-777-not-sticky) mkdir -m 777 "$c/open" && echo "$c/open/cache" ;;
    link-as-tarball)
      mkdir -m 700 "$c/cache" && echo "tar" >"$c/his.tar" && ln -s ../his.tar "$c/cache/bare-debian12.tar"
      echo "$c/cache" ;;
    tarball-664)
      mkdir -m 700 "$c/cache" && echo "tar" >"$c/cache/bare-debian12.tar" && chmod 664 "$c/cache/bare-debian12.tar"
      echo "$c/cache" ;;
    link-as-package-cache)
      mkdir -m 700 "$c/cache" "$c/his-archives" && ln -s ../his-archives "$c/cache/apt-archives"
      echo "$c/cache" ;;
    others-folder) mkdir -m 700 "$c/cache" && chown nobody "$c/cache" && echo "$c/cache" ;;
    others-folder-on-way) mkdir -m 755 "$c/his" && chown nobody "$c/his" && echo "$c/his/cache" ;;
    others-tarball)
      mkdir -m 700 "$c/cache" && echo "tar" >"$c/cache/bare-debian12.tar" && chown nobody "$c/cache/bare-debian12.tar"
      echo "$c/cache" ;;
  esac
}

# name | needs root | expected status | expected words in the line
cases=(
  "fresh|no|0|ci: cache ok"
  "own-755|no|0|ci: cache ok"
  "in-sticky-1777|no|0|ci: cache ok"
  "mode-777|no|2|others may write into it (mode 777)"
  "mode-770|no|2|others may write into it (mode 770)"
  "link-as-cache|no|2|it is a symbolic link"
  "in-777-not-sticky|no|2|on its way may be written by others (mode 777, not sticky)"
  "link-as-tarball|no|2|bare-debian12.tar: it is a symbolic link"
  "tarball-664|no|2|bare-debian12.tar: others may write into it (mode 664)"
  "link-as-package-cache|no|2|apt-archives: it is a symbolic link"
  "others-folder|yes|2|it is nobody's, not"
  "others-folder-on-way|yes|2|on its way is nobody's"
  "others-tarball|yes|2|bare-debian12.tar: it is nobody's"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name root want words <<<"$row"
  if [[ $root == yes && $me -ne 0 ]]; then
    echo "SKIP $name: giving a folder to another user needs root"
    continue
  fi
  cache=$(plant "$name")
  before=$(cd "$scratch/$name" && find . | sort)
  ci "$cache"
  echo "$name: status $status: $out"
  [[ $status == "$want" ]] || fail "$name: status $status, expected $want"
  [[ $out == *"$words"* ]] || fail "$name: expected '$words'"
  [[ $(grep -c . <<<"$out") -eq 1 ]] || fail "$name: more than one line"
  if [[ $want == 2 ]]; then
    # Refused before CI wrote anything (no holder, no package cache, nothing made on the way);
    # a refused file in a sound cache leaves the file and what it links to as they were (CI has
    # taken the cache's lock: its holder and package cache may be there).
    after=$(cd "$scratch/$name" && find . | sort)
    if [[ $out != "ci: refuses $cache:"* ]]; then
      after=$(grep -vx -e ./cache/holder -e ./cache/apt-archives <<<"$after")
      before=$(grep -vx -e ./cache/apt-archives <<<"$before")
    fi
    [[ $after == "$before" ]] || fail "$name: CI changed the refused folder: $after"
  fi
done
# The folders CI makes are its own and closed: 700 (the package cache 755, inside the 700 folder).
modes=$(stat -c '%u %a %n' "$scratch/fresh/a" "$scratch/fresh/a/b" "$scratch/fresh/a/b/cache" \
  "$scratch/fresh/a/b/cache/apt-archives" | sed "s|$scratch/||")
expected="$me 700 fresh/a
$me 700 fresh/a/b
$me 700 fresh/a/b/cache
$me 755 fresh/a/b/cache/apt-archives"
[[ $modes == "$expected" ]] || fail "the folders CI made: $modes"

# A check of the folder asked for inside a run of the checks (TARVEX_CI_DIRECT=1 inherited, as
# in the fresh root) checks and stops; it never starts the checks again.
status=0
out=$(TARVEX_CI_DIRECT=1 TARVEX_CI_IN_BARE_ROOT=1 TARVEX_CI_CACHE=$scratch/inherited/cache \
  TARVEX_CI_CHECK_ONLY=1 timeout 60 "$here/.ci/run" 2>&1) || status=$?
[[ $status == 0 && $out == "ci: cache ok: $scratch/inherited/cache" ]] ||
  fail "a check inside a run of the checks (status $status): $out"

# A held lock: the waiting run names the holder, keeps waiting while it holds, and goes on once
# it is released. (1) the holder runs; (2) the holder has ended, a process it started holds on.
cache=$scratch/lock/cache
mkdir -m 700 "$scratch/lock" "$cache"
hold() {  # hold SCRIPT: takes the lock as a run does, then SCRIPT; prints "held" when done
  bash -c 'source "$1"; ci_lock "$2" "2026-01-01 00:00:00 UTC"; echo held; eval "$3"' \
    _ "$here/scripts/ci-cache.sh" "$cache" "$1" >"$scratch/lock/holder.out" 2>&1 &
  pids+=("$!")
  holder=$!
  for _ in $(seq 100); do grep -q held "$scratch/lock/holder.out" && return 0; sleep 0.1; done
  fail "the holder did not take the lock"
}
# waits_then_runs EXPECTED RELEASE: a run sees EXPECTED while waiting; after RELEASE it goes on.
waits_then_runs() {
  local log=$scratch/lock/run.out run saw=no
  env -u TARVEX_CI_DIRECT -u TARVEX_CI_IN_BARE_ROOT -u TARVEX_CI_REFRESH TARVEX_CI_CACHE=$cache TARVEX_CI_CHECK_ONLY=1 timeout 60 "$here/.ci/run" >"$log" 2>&1 &
  run=$!
  pids+=("$run")
  for _ in $(seq 100); do grep -qF "$1" "$log" && saw=yes && break; sleep 0.1; done
  sleep 0.5
  echo "held lock: $(cat "$log")"
  [[ $saw == yes ]] || fail "a waiting run did not say '$1'"
  kill -0 "$run" 2>/dev/null || fail "the second run did not wait"
  grep -q "cache ok" "$log" && fail "the second run went on while the lock was held"
  eval "$2"
  local s=0
  wait "$run" || s=$?
  if [[ $s != 0 ]] || ! grep -q "ci: cache ok" "$log"; then
    fail "after the release the run did not go on (status $s): $(cat "$log")"
  fi
  echo "released: $(tail -1 "$log")"
}
hold 'exec sleep 120 >/dev/null 2>&1 </dev/null'
waits_then_runs "ci: waits for run PID $holder (started 2026-01-01 00:00:00 UTC), which uses $cache" 'kill "$holder"'
hold 'sleep 120 >/dev/null 2>&1 </dev/null & echo "$!" >"'"$scratch"'/lock/left"'
wait "$holder" || true
left=$(cat "$scratch/lock/left")
pids+=("$left")
waits_then_runs "ci: waits for the process that holds $cache: run PID $holder (started 2026-01-01 00:00:00 UTC) took it and has ended" 'kill "$left"'

# This machine's package manager holds a lock: the install waits with a line that names it and
# goes on when it is released; another failure of apt ends the install at once with its status.
# (A stand-in apt-get: it fails as apt does while $scratch/apt/busy exists.)
mkdir -p "$scratch/apt/bin"
cat >"$scratch/apt/bin/apt-get" <<'APT'
#!/bin/sh
busy=$(dirname "$0")/../busy
if [ -e "$busy" ]; then
  echo "E: Could not get lock /var/cache/apt/archives/lock. It is held by process 4321 (apt-get)"
  echo "E: Unable to lock directory /var/cache/apt/archives/"
  exit 100
fi
[ -e "$(dirname "$0")/../missing" ] && { echo "E: Unable to locate package $*"; exit 100; }
echo installed
APT
chmod +x "$scratch/apt/bin/apt-get"
touch "$scratch/apt/busy"
PATH=$scratch/apt/bin:$PATH bash -c 'source "$1"; ci_apt_install "$2/apt/install.log" mmdebstrap' \
  _ "$here/scripts/ci-cache.sh" "$scratch" >"$scratch/apt/out" 2>&1 &
run=$!
pids+=("$run")
for _ in $(seq 100); do grep -q waits "$scratch/apt/out" && break; sleep 0.1; done
echo "busy apt: $(cat "$scratch/apt/out")"
grep -qF "ci: waits for this machine's package manager to end (apt: Could not get lock /var/cache/apt/archives/lock. It is held by process 4321 (apt-get))" \
  "$scratch/apt/out" || fail "the install did not say that it waits for the package manager"
kill -0 "$run" 2>/dev/null || fail "the install did not wait for the package manager"
rm "$scratch/apt/busy"
s=0
wait "$run" || s=$?
[[ $s == 0 && $(grep -c waits "$scratch/apt/out") == 1 ]] || fail "after the package manager ended: status $s, $(cat "$scratch/apt/out")"
touch "$scratch/apt/missing"
s=0
PATH=$scratch/apt/bin:$PATH timeout 20 bash -c 'source "$1"; ci_apt_install "$2/apt/install.log" mmdebstrap' \
  _ "$here/scripts/ci-cache.sh" "$scratch" >"$scratch/apt/out" 2>&1 || s=$?
[[ $s == 100 && ! -s $scratch/apt/out ]] || fail "another apt failure: status $s, $(cat "$scratch/apt/out")"

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "ci-run-test: every planted case was refused or waited on with its reason"
