#!/usr/bin/env bash
# Does what a new user does first: ./run.sh FILE (install, configure and build the program as
# run.sh does, then start it) on a virtual X server, with a small instrument log named on the
# command line. --check-start makes the program end once its main window shows that file's
# curve view, and fail when it does not. The user's folders are fresh ones of this check, and
# the program must keep its data there, not in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
# First of all, as on a bare machine: nothing below (Python for the sample data included) may be
# needed before the packages are installed.
./scripts/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 scripts/sample-log.py "$work/run"
# The log opens without the open-mode question, as a user who ticked "始终使用此方式" has it.
mkdir -p "$work/config/tarvex"
printf '[Open Mode(打开方式)]\nLog Open Mode(Log打开方式)=false\nShow Dilaog(显示对话框)=false\n' |
  iconv -f UTF-8 -t GBK > "$work/config/tarvex/init.ini"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
status=0
timeout 1800 xvfb-run -a -s "-screen 0 1280x800x24" ./run.sh --check-start "$work/run/0001.log" || status=$?
if [[ $status -ne 0 ]]; then
  echo "check-run: ./run.sh FILE did not show FILE's view (status $status)" >&2
  exit 1
fi
if [[ ! -f "$XDG_DATA_HOME/tarvex/db/data.db" ]]; then
  echo "check-run: the airport database is not in the user's data folder" >&2
  exit 1
fi
echo "check-run: ./run.sh FILE showed the file's view; the user's data is in $XDG_DATA_HOME/tarvex"
