#!/usr/bin/env bash
# Walks the README as a newcomer walks it: its commands as written and in its order (every
# fenced block after a line "<!-- walk: NAME -->"), checking between them what the README
# promises. On a bare Debian 12 (as .ci/run runs it) the first command is the first that
# installs anything: nothing here needs a package before the README's own commands have
# installed it.
#  - first-steps: the packages, the sample run, ./run.sh on its log (the build, the udev rule,
#    the program's start); the user's data is in the user's home, not in the build folder;
#  - airport-sample: the sample database and its data source;
#  - package: the .deb made and installed after ./run.sh (one udev rule left, the package's),
#    then the first steps from the installed program, as the package's own README gives them
#    (its scripts, `Tarvex FILE`), and `sudo apt remove tarvex`;
#  - prefix: installed into ~/.local (the menu entry names the program by its path, the desktop
#    knows the types) and uninstalled (no file and no empty folder of it left, the user's data
#    kept).
# A start of the program (./run.sh FILE, Tarvex FILE) runs under a virtual X server with
# --check-start (scripts/check-start.sh): the question "LOG文件打开方式" is answered with the
# mouse as the README's first step says ("打开", "确定"), any other box on the way fails the
# walk, and the view shown is compared with what the README says it shows (the log's two
# minutes with its recording); a start that shows no view fails too.
# The user's folders are a scratch home of this check's, with no settings of the program's (a
# newcomer's); the README's /tmp/run is used as written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
cleanup() {
  if dpkg-query -W -f='${Status}' tarvex 2>/dev/null | grep -q "install ok installed"; then
    $SUDO apt-get purge -y -qq tarvex >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-readme: $*" >&2; exit 1; }
if dpkg-query -W -f='${Status}' tarvex 2>/dev/null | grep -q "install ok installed"; then
  fail "the package tarvex is installed on this machine: remove it first (the README's road installs it)"
fi

# The user: a home of their own, as a newcomer's (the program asks its questions).
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME
mkdir -p "$HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
data=$HOME/.local/share/tarvex/db/data.db

# The program's starts as the README gives them, each walked through its question and checked
# to show what the README says (the road: the README's block that starts it).
road=""
started() { "$root/scripts/check-start.sh" "$road" "$@" || fail "$road: '${*}' did not show the README's view"; }
./run.sh() { started ./run.sh --check-start "$@"; }
Tarvex() { started "$(type -P Tarvex)" --check-start "$@"; }

# block README NAME: the command lines of the README's block NAME.
block() {
  sed -n "/^<!-- walk: $2 -->\$/,/^\`\`\`\$/p" "$1" | sed '1,2d;$d'
}
# walk README NAME [CHECK...]: runs the block's lines one after the other in the source folder
# (a question of apt's answered yes, as the user does); CHECK N runs after line N.
walk() {
  local readme=$1 name=$2 line n=0
  local -a lines
  road=$name
  mapfile -t lines < <(block "$readme" "$name")
  ((${#lines[@]})) || fail "the README has no block '$name'"
  for line in "${lines[@]}"; do
    n=$((n + 1))
    echo "check-readme: $name: \$ $line"
    cd "$root"
    eval "$line" < <(yes) || fail "$name: '$line' failed"
    if declare -F "after_${name//-/_}_$n" >/dev/null; then "after_${name//-/_}_$n"; fi
  done
}

# The first five minutes, from the source folder.
walk README.md first-steps
[[ -f $data ]] || fail "the airport database is not in the user's data folder"
rule=70-tarvex-instrument.rules
[[ -f /etc/udev/rules.d/$rule ]] || fail "./run.sh did not install the udev rule"
walk README.md airport-sample
grep -q '^\[ZiZO\]' "$HOME/.odbc.ini" || fail "the sample data source is not in ~/.odbc.ini"

# The package, after ./run.sh.
after_package_2() {
  [[ ! -e /etc/udev/rules.d/$rule && -f /usr/lib/udev/rules.d/$rule ]] ||
    fail "after ./run.sh and the package, the udev rule is not the package's alone"
  if dpkg -L tarvex | grep -E '/\.keep$'; then fail "the package carries the files above"; fi
}
walk README.md package
# The first steps as the installed README gives them, from the package alone.
rm -rf /tmp/run
walk /usr/share/doc/tarvex/README.md first-steps-installed
echo "check-readme: \$ sudo apt remove tarvex"
$SUDO apt-get remove -y -qq tarvex >/dev/null
[[ ! -e /usr/bin/Tarvex && ! -e /usr/lib/udev/rules.d/$rule ]] || fail "apt remove left the program or its rule"
[[ -f $data ]] || fail "apt remove took the user's database"
$SUDO dpkg --purge tarvex >/dev/null

# The prefix road, with its uninstall.
sum=$(sha256sum "$data")
after_prefix_1() {
  local entry=$HOME/.local/share/applications/org.tarvex.Tarvex.desktop
  grep -qx "Exec=$HOME/.local/bin/Tarvex %f" "$entry" || fail "the desktop entry does not name the installed program: $(grep ^Exec "$entry")"
  [[ -s build/release/install_manifest.txt ]] || fail "the install wrote no install_manifest.txt"
  grep -q '^application/x-tarvex-log$' "$HOME/.local/share/mime/types" || fail "the desktop does not know the file types"
  grep -q 'org.tarvex.Tarvex.desktop' "$HOME/.local/share/applications/mimeinfo.cache" ||
    fail "the desktop does not know that Tarvex opens them"
  [[ -f $HOME/.local/share/org.tarvex.Tarvex/help/index.html ]] || fail "the user's manual is not installed"
  cp build/release/install_manifest.txt "$work/manifest"
  started "$HOME/.local/bin/Tarvex" --check-start /tmp/run/0001.log
}
after_prefix_2() {
  local left
  left=$(xargs -d '\n' ls -d 2>/dev/null <"$work/manifest" || true)
  [[ -z $left ]] || fail "the uninstall left: $left"
  # (the user's data folders aside)
  left=$(find "$HOME/.local" -type d -empty -not -path "$HOME/.local/share/tarvex*" \
    -not -path "$HOME/.local/state/tarvex*")
  [[ -z $left ]] || fail "the uninstall left empty folders: $left"
  # Nor the desktop databases it made: this home had none before the install.
  [[ ! -e $HOME/.local/share/mime && ! -e $HOME/.local/share/applications/mimeinfo.cache ]] ||
    fail "the uninstall left the desktop databases it made: $(ls "$HOME/.local/share/mime" "$HOME/.local/share/applications" 2>&1 | tr '\n' ' ')"
  [[ $(sha256sum "$data") == "$sum" ]] || fail "the uninstall changed the user's database"
}
walk README.md prefix
echo "check-readme: the README's commands ran as written: its first five minutes, the package after ./run.sh and from the package, the prefix and its uninstall"
