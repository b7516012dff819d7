#!/usr/bin/env bash
# Installs Tarvex as a desktop program and checks it as a packager would: the build of
# ./run.sh (build/release) is installed into a scratch prefix and packaged as a .deb; the
# desktop entry, the AppStream metainfo, the file types and the package are validated; then the
# installed program and the package's program start on a sample log with the build folder out
# of reach (moved away meanwhile), and must find their own files under share/tarvex.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
build=$root/build/release
away=$root/build/release.away-$$
restore() {
  if [[ -d $away ]]; then mv "$away" "$build"; fi
  rm -rf "$work"
}
trap restore EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
app=org.tarvex.Tarvex
desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app.metainfo.xml" ||
  fail "the metainfo is not valid"
# The file types compile into a MIME database, and the instruments' files get them.
cp -r "$prefix/share/mime" "$work/mime"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "the MIME types do not compile"
# What the desktop (GIO) calls the instruments' files, by name whatever its case.
mkdir "$work/types"
for name in a.nx B.NX LOG_RUN1.NX log_run2.nx 0001.log; do printf 'x\r\n' >"$work/types/$name"; done
declare -A expected=([a.nx]=application/x-tarvex-run-header [B.NX]=application/x-tarvex-run-header
  [LOG_RUN1.NX]=application/x-tarvex-run-log [log_run2.nx]=application/x-tarvex-run-log
  [0001.log]=text/x-log)
for name in "${!expected[@]}"; do
  type=$(XDG_DATA_DIRS="$work:/usr/share" gio info -a standard::content-type "$work/types/$name" |
    sed -n 's/.*standard::content-type: //p')
  [[ $type == "${expected[$name]}" ]] || fail "$name is $type, not ${expected[$name]}"
done
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
  ls "$prefix/share/icons/hicolor/$size/apps/$app".* >/dev/null || fail "no $size icon"
done
[[ -f $prefix/lib/udev/rules.d/70-tarvex-instrument.rules ]] || fail "no udev rule"
# Every library and module the build puts beside the program is installed beside the others.
for lib in "$build"/bin/lib*.so*; do
  [[ -f $prefix/lib/tarvex/$(basename "$lib") ]] || fail "$(basename "$lib") is not installed"
done
# Nothing installed leans on the build folder: no run path, no helper path names it.
for file in "$prefix/bin/Tarvex" "$prefix"/lib/tarvex/*; do
  if strings "$file" | grep -F "$build" >/dev/null; then fail "$file names the build folder"; fi
done

(cd "$build" && rm -f tarvex_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tarvex_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libwx* ]] || fail "the package names no toolkit dependency: $depends"
contents=$(dpkg-deb -c "$deb")
[[ $contents == *"/usr/lib/udev/rules.d/70-tarvex-instrument.rules"* ]] ||
  fail "the package carries no udev rule"
lintian --fail-on error "$deb" || fail "lintian found errors"
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"

python3 scripts/sample-log.py "$work/run"
mv "$build" "$away"
start() {  # start PROGRAM LABEL: the start check with fresh user folders
  local home=$work/home-$2
  mkdir -p "$home/config/tarvex" "$home/runtime"
  chmod 0700 "$home/runtime"
  printf '[Open Mode(打开方式)]\nLog Open Mode(Log打开方式)=false\nShow Dilaog(显示对话框)=false\n' |
    iconv -f UTF-8 -t GBK >"$home/config/tarvex/init.ini"
  XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state \
    XDG_RUNTIME_DIR=$home/runtime TARVEX_INSTANCE_NAME=tarvex-check-$2 \
    timeout 300 xvfb-run -a -s "-screen 0 1280x800x24" "$1" --check-start "$work/run/0001.log" ||
    fail "$2: the installed program did not show the log's view"
  [[ -f $home/config/tarvex/setting.ini ]] || fail "$2: the shipped setting.ini was not found"
  [[ -f $home/data/tarvex/db/data.db ]] || fail "$2: no database in the user's data folder"
}
start "$prefix/bin/Tarvex" prefix
start "$work/deb/usr/bin/Tarvex" package
echo "check-install: installed into a prefix and packaged as $(basename "$deb"); both start without the build folder"
