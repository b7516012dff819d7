#!/usr/bin/env bash
# Installs Tarvex as a desktop program and checks it as a user and a packager would.
#  - The build of ./run.sh (build/release) is installed into the prefix ~/.local of a scratch
#    home (the README's prefix road, with its two database updates): the desktop entry, the
#    AppStream metainfo and the file types validate; the program's files and the user's data
#    lie in two folders, and removing the installed files leaves the user's database.
#  - The same build is packaged as a .deb, checked by lintian, installed with apt and removed
#    again: the package alone installs the udev rule and removes it; the user's data stays.
#  - On both roads, GIO and xdg-utils (its generic mode too: no known desktop) call the
#    instrument's files (and the logs the program saves) by their own types and open them in
#    Tarvex, while an ordinary .log, .wav and workbook keep the program another entry (a
#    stand-in) has for them. A file of another name that a reader types as the program's by
#    its first bytes opens in the program by what it holds.
#  - The udev rule has one owner: the copy ./run.sh wrote goes when the package comes.
#  - The installed program and the package's start on the sample log with the build folder out
#    of reach (moved away meanwhile).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
build=$root/build/release
away=$root/build/release.away-$$
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
package_installed=0
restore() {
  if [[ -d $away ]]; then mv "$away" "$build"; fi
  if ((package_installed)); then $SUDO apt-get purge -y -qq tarvex >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap restore EXIT
fail() { echo "check-install: $*" >&2; exit 1; }
if dpkg-query -W -f='${Status}' tarvex 2>/dev/null | grep -q "install ok installed"; then
  fail "the package tarvex is installed on this machine: remove it first (the check installs and removes it)"
fi

./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

home=$work/home
prefix=$home/.local
cmake --install "$build" --prefix "$prefix" >/dev/null
cp "$build/install_manifest.txt" "$work/manifest"
app=org.tarvex.Tarvex
app_id=$app
desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app.metainfo.xml" ||
  fail "the metainfo is not valid"
# The file types compile into a MIME database.
cp -r "$prefix/share/mime" "$work/mime"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "the MIME types do not compile"

# Sample files as the desktop sees them: the instrument's (a log with its header, a run log, a
# recording with its FACT chunk) and ordinary ones of the same extensions.
/usr/bin/python3 scripts/sample-log.py "$work/files"
printf 'make: Entering directory\n' >"$work/files/build.log"
# The .NX files: headers and run logs by their content, any other name a data file.
cp "$work/files/a.nx" "$work/files/B.NX"
for name in LOG_RUN1.NX log_run2.nx; do cp "$work/files/runlog/LOG_SAMPLE.NX" "$work/files/$name"; done
printf 'x\r\n' >"$work/files/other.NX"
printf 'Name:N1\r\nSerial:00012\r\n' >"$work/files/serial.NX"
# A log as the program saves it (its first line the first curve's colour).
printf '4283167655---L*Fi颜色设置1\r1---曲线类型1折线2拟合\r' | iconv -f UTF-8 -t GBK >"$work/files/saved.log"
# The instrument's files under other names, which readers that look at the first bytes first
# give the program's types: the program opens them by what they hold.
for name in levels.txt levels.csv levels.conf levels; do cp -p "$work/files/0001.log" "$work/files/$name"; done
for name in rec.jpg rec.mp3 rec; do cp "$work/files/0001.wav" "$work/files/$name"; done
/usr/bin/python3 - "$work/files/plain.wav" <<'PY'
import struct, sys
fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, 8000, 16000, 2, 16)
data = b"\0\0" * 8
chunks = fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)
PY
# A stand-in for the programs a desktop has for those shared types (a text editor, a log viewer,
# a player, a spreadsheet), searched after every other folder: it must stay their program.
standin=$work/standin/share
mkdir -p "$standin/applications"
cat >"$standin/applications/standin.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Stand-in
Exec=true %f
MimeType=text/plain;text/x-log;audio/x-wav;audio/vnd.wave;application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;application/vnd.ms-excel;
ENTRY
update-desktop-database "$standin/applications"
/usr/bin/python3 -c 'import openpyxl, sys; openpyxl.Workbook().save(sys.argv[1])' "$work/files/book.xlsx"

# types_and_programs LABEL HOME DATA_DIRS PATH: what GIO and xdg-utils (its generic mode too, as on a
# desktop it does not know) call each sample file and which program opens it, with the user's
# and the system's own choices left out (fresh XDG_CONFIG_*).
types_and_programs() {
  local label=$1 name want type app generic gapp
  local -a desk=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION
    -u GNOME_DESKTOP_SESSION_ID -u MATE_DESKTOP_SESSION_ID -u DISPLAY -u WAYLAND_DISPLAY
    -u DBUS_SESSION_BUS_ADDRESS -u XDG_DATA_HOME HOME="$2" XDG_DATA_DIRS="$3" PATH="$4"
    XDG_CONFIG_HOME="$work/no-config" XDG_CONFIG_DIRS="$work/no-config")
  # xdg-utils on a desktop it does not know: its generic mode, which reads the types itself.
  "${desk[@]}" XDG_UTILS_DEBUG_LEVEL=1 xdg-mime query filetype "$work/files/0001.log" 2>&1 >/dev/null |
    grep -q "^Running mimetype" || fail "$label: xdg-mime is not in its generic mode"
  declare -A want_type=([0001.log]=application/x-tarvex-log [build.log]=text/x-log
    [saved.log]=application/x-tarvex-log
    [a.nx]=application/x-tarvex-data [B.NX]=application/x-tarvex-data
    [N1_L_T.NX]=application/x-tarvex-data [N1_STA.NX]=application/x-tarvex-data
    [other.NX]=application/x-tarvex-data [serial.NX]=application/x-tarvex-data
    [LOG_RUN1.NX]=application/x-tarvex-run-log [log_run2.nx]=application/x-tarvex-run-log
    [runlog/LOG_SAMPLE.NX]=application/x-tarvex-run-log [runlog/SAMPLE_01.wav]=audio/x-tarvex-recording [0001.wav]=audio/x-tarvex-recording
    [plain.wav]=audio/x-wav
    [book.xlsx]=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet)
  # Tarvex opens its own files (a header: the program opens its log); every other file keeps
  # the stand-in's or the system's program.
  declare -A want_app=([0001.log]=tarvex [saved.log]=tarvex [LOG_RUN1.NX]=tarvex
    [runlog/LOG_SAMPLE.NX]=tarvex [a.nx]=tarvex [N1_L_T.NX]=tarvex [N1_STA.NX]=tarvex
    [serial.NX]=tarvex [0001.wav]=tarvex [build.log]=other [plain.wav]=other [book.xlsx]=other)
  for name in "${!want_type[@]}"; do
    want=${want_type[$name]}
    type=$("${desk[@]}" gio info -a standard::content-type "$work/files/$name" |
      sed -n 's/.*standard::content-type: //p')
    generic=$("${desk[@]}" xdg-mime query filetype "$work/files/$name")
    [[ $type == "$want" ]] || fail "$label: gio calls $name $type, not $want"
    [[ $generic == "$want" ]] || fail "$label: xdg-mime calls $name $generic, not $want"
    [[ -v want_app[$name] ]] || continue
    app=$("${desk[@]}" gio mime "$want" | sed -n 's/^Default application for .*: //p')
    gapp=$("${desk[@]}" xdg-mime query default "$want")
    if [[ ${want_app[$name]} == tarvex ]]; then
      [[ $app == "$app_id.desktop" ]] || fail "$label: gio opens $name ($want) with '$app', not Tarvex"
      [[ $gapp == "$app_id.desktop" ]] || fail "$label: xdg-mime opens $name ($want) with '$gapp', not Tarvex"
    else
      [[ -n $app && $app != "$app_id.desktop" ]] || fail "$label: gio opens $name ($want) with '$app'"
      [[ -n $gapp && $gapp != "$app_id.desktop" ]] || fail "$label: xdg-mime opens $name ($want) with '$gapp'"
    fi
    echo "check-install: $label: $name is $want, opened by ${app} (gio) and ${gapp} (xdg-mime)"
  done
  # Other names with the instrument's content: whichever type a reader gives them, one that
  # opens in Tarvex must open in the program by its content (the starts below show that for
  # the logs; the recordings' by the shell tests).
  for name in levels.txt levels.csv levels.conf levels rec.jpg rec.mp3 rec; do
    type=$("${desk[@]}" gio info -a standard::content-type "$work/files/$name" |
      sed -n 's/.*standard::content-type: //p')
    generic=$("${desk[@]}" xdg-mime query filetype "$work/files/$name")
    echo "check-install: $label: $name is $type (gio), $generic (xdg-mime)"
  done
}
# The prefix road as the README has it: the desktop's two databases updated for the prefix
# (~/.local/share is searched as the user's own data folder).
# The entry shows only while the program is on PATH (TryExec).
update-desktop-database "$prefix/share/applications"
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed on the prefix"
types_and_programs prefix "$home" "/usr/share:$standin" "$prefix/bin:$PATH"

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
[[ $depends == *wx3.2-i18n* ]] || fail "the package does not depend on the toolkit's Chinese catalog: $depends"
lintian --fail-on error "$deb" || fail "lintian found errors"
# The release build carries the distribution's hardening (fortified calls, relro bound at start).
hardening=$(lintian --display-info --pedantic --tags hardening-no-relro,hardening-no-bindnow,hardening-no-fortify-functions "$deb" || true)
[[ -z $hardening ]] || fail "lintian finds the build unhardened: $hardening"

/usr/bin/python3 scripts/sample-log.py "$work/run"
# start PROGRAM LABEL HOME [FILE]: the start check with the user's folders in HOME, walked as the
# README's first step (its question answered, the view compared: scripts/check-start.sh).
start() {
  local home=$3 file=${4:-$work/run/0001.log}
  mkdir -p "$home" "$work/runtime-$2"
  chmod 0700 "$work/runtime-$2"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
    XDG_RUNTIME_DIR="$work/runtime-$2" TARVEX_INSTANCE_NAME=tarvex-check-$2 \
    timeout 300 "$root/scripts/check-start.sh" "$2" "$1" --check-start "$file" ||
    fail "$2: the installed program did not show the log's view as the README says"
  [[ -f $home/.config/tarvex/setting.ini ]] || fail "$2: the shipped setting.ini was not found"
  [[ -f $home/.local/share/tarvex/db/data.db ]] || fail "$2: no database in the user's data folder"
}

# The package road: apt installs the package (after ./run.sh's rule, as the README has it) and
# removes it again. A rule of the administrator's own in /etc stays.
etc_rule=/etc/udev/rules.d/70-tarvex-instrument.rules
etc_own=$(cat "$etc_rule" 2>/dev/null || true)
[[ -n $etc_own && $etc_own != "# Written by Tarvex's"* ]] || ./scripts/install-udev-rule.sh
$SUDO apt-get install -y -qq "$deb" >/dev/null
package_installed=1
[[ $(dpkg-query -S /usr/lib/udev/rules.d/70-tarvex-instrument.rules) == tarvex:* ]] ||
  fail "the package's udev rule is not the package's"
if [[ -n $etc_own && $etc_own != "# Written by Tarvex's"* ]]; then
  [[ $(cat "$etc_rule") == "$etc_own" ]] || fail "the package changed the administrator's $etc_rule"
else
  [[ ! -e $etc_rule ]] || fail "the package left ./run.sh's $etc_rule: two rules"
fi
./scripts/install-udev-rule.sh
[[ ! -e $etc_rule || $(cat "$etc_rule") == "$etc_own" ]] || fail "the rule script wrote $etc_rule beside the package's"
[[ -f /usr/share/org.tarvex.Tarvex/help/index.html ]] || fail "the package ships no user's manual"
[[ -f /usr/share/doc/tarvex/README.md ]] || fail "the package ships no README (the manual page names it)"
types_and_programs package "$work/home-package-desktop" "/usr/share:$standin" "$PATH"

mv "$build" "$away"
start "$prefix/bin/Tarvex" prefix "$home"
start /usr/bin/Tarvex package "$work/home-package"
# A log under other names, given to the program as the desktop gives it, opens as a log.
for name in levels.txt levels.csv levels; do
  cp -p "$work/run/0001.log" "$work/run/$name"  # the header's time: the log finds it
  start /usr/bin/Tarvex "package-$name" "$work/home-package" "$work/run/$name"
done

# User data and program files never share a folder: no installed file lies in the user's data
# folder, and removing the prefix's installed files (an uninstall) leaves the user's database.
data=$home/.local/share/tarvex
if grep -F "$data/" "$work/manifest"; then fail "the prefix installed the files above into the user's data folder"; fi
sum=$(sha256sum "$data/db/data.db")
xargs -d '\n' rm -f <"$work/manifest"
[[ $(sha256sum "$data/db/data.db") == "$sum" ]] || fail "removing the prefix's files changed the user's database"

sum=$(sha256sum "$work/home-package/.local/share/tarvex/db/data.db")
$SUDO apt-get remove -y -qq tarvex >/dev/null
package_installed=0
[[ ! -e /usr/lib/udev/rules.d/70-tarvex-instrument.rules ]] || fail "apt remove left the udev rule"
[[ ! -e /usr/bin/Tarvex ]] || fail "apt remove left the program"
[[ $(sha256sum "$work/home-package/.local/share/tarvex/db/data.db") == "$sum" ]] ||
  fail "apt remove changed the user's database"
$SUDO dpkg --purge tarvex >/dev/null  # the removed package's last record (its maintainer scripts)
# The rule as it was before the check.
if [[ -n $etc_own ]]; then ./scripts/install-udev-rule.sh; fi
echo "check-install: installed into a prefix and packaged as $(basename "$deb"); both start without the build folder; the package installed and removed its udev rule and left the user's data"
