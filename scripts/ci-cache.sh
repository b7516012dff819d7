# shellcheck shell=bash
# The CI's own place on this machine (sourced by .ci/run): the cache folder that keeps the bare
# root and the root's downloaded packages, its lock, and the wait for this machine's package
# manager. CI runs as root and runs what it finds there, so each folder and file is checked
# before use: this user's, written by no one else, no symbolic link, on a way that only root or
# this user can change. Whatever fails a check is refused with one line and status 2, never used.

# ci_refuse WHAT REASON: the one line, and the end of this run.
ci_refuse() {
  echo "ci: refuses $1: $2" >&2
  exit 2
}

# ci_owner_name UID: the user's name, or the number.
ci_owner_name() {
  getent passwd "$1" | cut -d: -f1 | grep . || echo "uid $1"
}

# ci_dir PATH [MODE]: PATH as a folder of this user's that no one else can write into, made with
# MODE (700) where missing, as is any missing folder on its way (700). Each folder on the way
# must be root's or this user's and written by no one else, unless it is sticky (as /var/tmp is:
# there no one removes or renames what another user made); a symbolic link on the way must be
# root's or this user's. PATH itself must be no link.
ci_dir() {
  local path=$1 mode=${2:-700} me way="" part info owner bits
  me=$(id -u)
  [[ $path == /* ]] || path=$PWD/$path
  local -a parts
  IFS=/ read -ra parts <<<"${path#/}"
  local last=$((${#parts[@]} - 1)) i
  for ((i = 0; i <= last; i++)); do
    part=${parts[i]}
    [[ -z $part || $part == . ]] && continue
    [[ $part == .. ]] && ci_refuse "$path" "a CI folder is named without '..'"
    way=$way/$part
    if ((i == last)); then break; fi
    [[ -e $way || -L $way ]] || mkdir -m 700 "$way" 2>/dev/null || true
    if [[ -L $way ]]; then
      owner=$(stat -c %u "$way")
      [[ $owner == 0 || $owner == "$me" ]] ||
        ci_refuse "$path" "$way on its way is a symbolic link of $(ci_owner_name "$owner")'s"
    fi
    [[ -d $way ]] || ci_refuse "$path" "$way on its way is no folder"
    info=$(stat -L -c '%u %a' "$way")
    owner=${info% *} bits=$((8#${info#* }))
    [[ $owner == 0 || $owner == "$me" ]] ||
      ci_refuse "$path" "$way on its way is $(ci_owner_name "$owner")'s (it could put another folder in its place)"
    ((!(bits & 8#022) || bits & 8#1000)) ||
      ci_refuse "$path" "$way on its way may be written by others (mode $(printf %o "$bits"), not sticky)"
  done
  [[ -e $way || -L $way ]] || mkdir -m "$mode" "$way" 2>/dev/null || true
  [[ -L $way ]] && ci_refuse "$way" "it is a symbolic link (to $(readlink "$way"))"
  [[ -e $way ]] || ci_refuse "$way" "it does not exist and could not be made"
  [[ -d $way ]] || ci_refuse "$way" "it is no folder"
  info=$(stat -c '%u %a' "$way")
  owner=${info% *} bits=$((8#${info#* }))
  [[ $owner == "$me" ]] ||
    ci_refuse "$way" "it is $(ci_owner_name "$owner")'s, not $(ci_owner_name "$me")'s, who runs CI (remove it, or name another folder with TARVEX_CI_CACHE)"
  ((!(bits & 8#022))) ||
    ci_refuse "$way" "others may write into it (mode $(printf %o "$bits")); CI's folders are written by CI alone"
}

# ci_file PATH: a file CI reads and runs what it holds (the bare root's tarball), when there is
# one: a plain file of this user's, written by no one else, no link.
ci_file() {
  local path=$1 info owner bits
  [[ -e $path || -L $path ]] || return 0
  [[ -L $path ]] && ci_refuse "$path" "it is a symbolic link (to $(readlink "$path"))"
  [[ -f $path ]] || ci_refuse "$path" "it is no plain file"
  info=$(stat -c '%u %a' "$path")
  owner=${info% *} bits=$((8#${info#* }))
  [[ $owner == "$(id -u)" ]] || ci_refuse "$path" "it is $(ci_owner_name "$owner")'s, not $(ci_owner_name "$(id -u)")'s, who runs CI"
  ((!(bits & 8#022))) || ci_refuse "$path" "others may write into it (mode $(printf %o "$bits"))"
}

# ci_lock CACHE STARTED: one run at a time uses CACHE. The lock is the folder's own (no lock file
# to plant or to link elsewhere), held on descriptor 9 until this shell and its children end. A
# run that finds it held says which run holds it (the holder writes its PID and start time into
# CACHE/holder) and waits.
ci_lock() {
  local cache=$1 started=$2 pid="" when=""
  exec 9<"$cache"
  if ! flock -n 9; then
    if [[ -f $cache/holder && ! -L $cache/holder ]]; then
      IFS=' ' read -r pid when <"$cache/holder" || true
    fi
    if [[ $pid =~ ^[0-9]+$ && -d /proc/$pid ]]; then
      echo "ci: waits for run PID $pid (started $when), which uses $cache"
    elif [[ $pid =~ ^[0-9]+$ ]]; then
      echo "ci: waits for the process that holds $cache: run PID $pid (started $when) took it and has ended, something it started still runs"
    else
      echo "ci: waits for the process that holds $cache (it named no run)"
    fi
    flock 9
  fi
  rm -f "$cache/holder"
  (set -C && echo "$$ $started" >"$cache/holder") 2>/dev/null ||
    ci_refuse "$cache/holder" "it could not be written anew"
}

# ci_no_mirror LOG: whether apt's LOG says that it could not reach a package mirror.
ci_no_mirror() {
  grep -qiE "Temporary failure resolving|Could not resolve|Failed to fetch|Unable to connect|Could not connect|Network is unreachable|No route to host|Connection timed out|Connection refused" "$1"
}

# ci_apt_install LOG PACKAGE...: installs packages on this machine with apt-get, waiting while
# this machine's package manager holds its locks (/var/lib/dpkg/lock-frontend, /var/lib/dpkg/lock,
# /var/lib/apt/lists/lock, /var/cache/apt/archives/lock; apt takes the latter two without waiting)
# with a line that names the holder, for at most TARVEX_CI_APT_WAIT seconds (1800). Apt's output
# goes to LOG. Its status is apt-get's.
ci_apt_install() {
  local log=$1 said="" held deadline status
  shift
  deadline=$((SECONDS + ${TARVEX_CI_APT_WAIT:-1800}))
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=0 install -y -qq "$@" >"$log" 2>&1 || status=$?
    ((status)) || return 0
    held=$(grep -m1 -o "Could not get lock .*" "$log") || return "$status"
    if [[ $held != "$said" ]]; then
      echo "ci: waits for this machine's package manager to end (apt: $held)"
      said=$held
    fi
    ((SECONDS < deadline)) || {
      echo "ci: this machine's package manager held its lock for ${TARVEX_CI_APT_WAIT:-1800} s: CI gives up" >&2
      return "$status"
    }
    sleep 5
  done
}
