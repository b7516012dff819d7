#!/usr/bin/env bash
# A start of the program on the README's sample log, walked as the README's first step has
# the user walk it and checked against what the README says the user then sees:
#   check-start.sh ROAD COMMAND...
# COMMAND starts the program with `--check-start FILE` (`./run.sh --check-start
# /tmp/run/0001.log`, `Tarvex --check-start ...`), FILE a log of scripts/sample-log.py's run
# (under any name, in the run's folder); ROAD names the road in every line this prints.
#  - It runs under a virtual X server of its own. When the question "LOG文件打开方式" shows,
#    its "打开" is checked and "确定" pressed with the mouse, as a user does (xdotool on the
#    dialog found by its title, at the controls' places the program printed; xdotool is
#    installed here when missing, a tool of the checks'). Any other
#    box (modal dialog) that shows on the way fails the start, named with its title and text.
#  - Once the program shows FILE's view, it prints what the view shows (--check-start); that
#    is compared with the README: the log's two minutes from 2024-03-05 10:00:00 in the time
#    window, two level channels, and the recording 0001.wav, 20 s from 10:00:30, loaded with
#    them.
# The expected values are checked against the README's own sentences first, so that this
# check and the README cannot drift apart.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "check-start: $road: $*" >&2; exit 1; }

# What the README promises of the sample run's log, opened with "打开".
question='LOG文件打开方式'
question_text='查询包含匹配的wav文件，是否打开？ 始终使用此方式打开log文件，以后不再显示此对话框。'
want_levels=2
want_window='2024-03-05 10:00:00, 120 s'
want_recording='0001.wav, 20 s from 2024-03-05 10:00:30'

if [[ ${1:-} != --in-display ]]; then
  road=${1:?usage: check-start.sh ROAD COMMAND...}
  shift
  (($#)) || fail "no command to start"
  readme=$here/../README.md
  [[ -f $readme ]] || readme=/usr/share/doc/tarvex/README.md
  said=$(tr -s ' \n' '  ' <"$readme")
  # shellcheck disable=SC2016  # the README's backquotes, as written
  for sentence in 'two minutes of levels from 2024-03-05 10:00:00' \
    'the recording `0001.wav` made during it (20 seconds from 10:00:30' \
    'The log opens with the question "LOG文件打开方式": check "打开" and "确定", and the recording of the run is loaded with the levels'; do
    [[ $said == *"$sentence"* ]] || fail "$readme no longer says: $sentence (this check expects it)"
  done
  if ! command -v xdotool >/dev/null; then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    echo "check-start: installing xdotool (the checks' mouse)"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq xdotool >/dev/null
  fi
  exec timeout 1800 xvfb-run -a -s "-screen 0 1280x800x24" "$0" --in-display "$road" "$@"
fi

# Inside the virtual X server.
shift
road=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" &
pid=$!
# What the start prints, shown as it comes (the build of ./run.sh, the program's lines).
tail -n +1 -f --pid="$pid" "$out" &
shown=$!
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait "$shown" || true
  fail "$1"
}

# window_titled TITLE: the visible window of that title as shown (_NET_WM_NAME: xdotool's own
# search by name reads WM_NAME, which GTK writes in another encoding for a title that is not
# ASCII).
window_titled() {
  local w
  for w in $(xdotool search --onlyvisible --class . 2>/dev/null); do
    if [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$1" ]]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
# control LABEL: the box's line of its control LABEL ("box control: "LABEL" at X,Y WxH",
# a check box's with its state after it), printed before the box's own line.
control() {
  grep -a "^box control: \"$1\" at " "$out" | tail -1 || true
}
# click WINDOW LABEL: a click in the middle of the box's control LABEL, where the program said
# it lies in the box.
click() {
  local at
  at=$(control "$2")
  [[ $at =~ \ at\ ([0-9]+),([0-9]+)\ ([0-9]+)x([0-9]+) ]] || stop "the box \"$question\" has no control \"$2\""
  xdotool mousemove --window "$1" --sync $((BASH_REMATCH[1] + BASH_REMATCH[3] / 2)) $((BASH_REMATCH[2] + BASH_REMATCH[4] / 2))
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
# answer: "打开" checked and "确定" pressed in the question's window, clicked with the mouse as a
# user does. The box shows the choice made last (the program keeps it): "打开" is clicked only
# when it shows unchecked.
answer() {
  local window="" tries=0
  until window=$(window_titled "$question"); do
    ((++tries < 100)) || stop "the box \"$question\" was told of but no window of that title showed"
    sleep 0.2
  done
  case $(control 打开) in
    *" unchecked") click "$window" 打开 ;;
    *" checked") echo "check-start: $road: \"打开\" shows checked already (the choice made last)" ;;
    *) stop "the box \"$question\" does not say whether \"打开\" is checked: $(control 打开)" ;;
  esac
  click "$window" 确定
}

seen=0 asked=0
while kill -0 "$pid" 2>/dev/null; do
  mapfile -t boxes < <(grep -a '^box: ' "$out" || true)
  while ((seen < ${#boxes[@]})); do
    box=${boxes[seen]#box: }
    seen=$((seen + 1))
    if [[ $box == "\"$question\": $question_text" ]] && ((asked == 0)); then
      asked=1
      answer
      echo "check-start: $road: the box \"$question\": 打开 checked, 确定 pressed"
    elif [[ $box == "\"$question\": "* ]]; then
      stop "the box \"$question\" came again, or with other words: $box"
    else
      stop "a box showed on the way to the view: $box"
    fi
  done
  sleep 0.2
done
status=0
wait "$pid" || status=$?
wait "$shown" || true
((status == 0)) || fail "'$*' did not show the file's view (status $status)"
((asked)) || fail "the log opened without the question \"$question\""

# What the view showed, against the README.
view=$(grep -a -m1 '^view: ' "$out" || true)
window=$(grep -a -m1 '^time shown: ' "$out" || true)
mapfile -t recordings < <(grep -a '^recording: ' "$out" || true)
[[ $view =~ with\ ([0-9]+)\ level\ channels\ and\ ([0-9]+)\ recordings ]] ||
  fail "the view said nothing of its channels: '${view:-nothing}'"
[[ ${BASH_REMATCH[1]} == "$want_levels" ]] ||
  fail "the view shows ${BASH_REMATCH[1]} level channels, not $want_levels: ${view#view: }"
[[ $window == "time shown: $want_window" ]] ||
  fail "the view shows the time ${window#time shown: }, not $want_window (the log's two minutes)"
[[ ${#recordings[@]} -eq 1 && ${recordings[0]} == "recording: $want_recording" ]] ||
  fail "the view shows the recordings [$(IFS=';' && echo "${recordings[*]#recording: }")], not $want_recording alone"
echo "check-start: $road: the view shows what the README says: ${view#view: }, $want_window, $want_recording"
