#!/usr/bin/env bash
# The real window on a real X server (Xvfb, Qt's xcb platform) under a window manager (openbox,
# with its focus stealing prevention), while the user types into another program (an xterm):
#  - the question about an existing file, asked while the xterm is active, does not take the
#    keyboard: the xterm stays the active window and what is typed (with Enter) lands there; the
#    window asks for attention;
#  - the user comes back to Zwingel (its window activated, as a click or the taskbar does): the
#    question is the active window and Enter answers it;
#  - the same for the batch's summary at its end: typed text and Enter go to the xterm, the
#    summary stays until the user comes back and closes it with Enter.
#   focus-window.sh ZWINGEL [PICTURES]   (starts its own Xvfb through xvfb-run; with PICTURES, a
#   folder, the screen is pictured there while each box waits: waiting-question-de.png and
#   waiting-summary-de.png, or -en with FOCUS_LANG=en_US.UTF-8)
set -euo pipefail
zwingel="$(realpath "$1")"
pictures="${2:+$(realpath "$2")}"
if [ -z "${FOCUS_WINDOW_INNER:-}" ]; then
  exec env FOCUS_WINDOW_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$zwingel" $pictures
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
mkdir "$work/files" "$work/config"

fail() {
  echo "focus-window: $*" >&2
  [ -e "$work/log" ] && { echo "--- zwingel" >&2; cat "$work/log" >&2; }
  exit 1
}
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}
language="${FOCUS_LANG:-de_DE.UTF-8}"
picture() {  # the screen without its empty black border
  [ -z "$pictures" ] || import -window root png:- | convert - -trim +repage "$pictures/waiting-$1-${language:0:2}.png"
}
active() { xdotool getactivewindow 2>/dev/null; }
is_active() { [ "$(active)" = "$1" ]; }

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
  fail "the window manager did not start"
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fail "the window manager did not start"

# The program the user types into: an xterm that writes every line it gets into a file.
xterm -name andere -geometry 60x10+0+0 -e sh -c "stty -echo; cat >'$work/typed'" &
pids+=($!)
other=""
find_other() { other="$(xdotool search --classname andere | head -n 1)"; [ -n "$other" ]; }
wait_for 20 find_other || fail "the xterm did not appear"

# Two large files around one whose gzip file is there already: the question comes once the
# first has run, the summary once the last has. Large enough to run for seconds on one core.
head -c $((512 * 1024 * 1024)) /dev/urandom >"$work/files/gross1.bin"
cp "$work/files/gross1.bin" "$work/files/gross2.bin"
echo "neu" >"$work/files/da.txt"
echo "alt" >"$work/files/da.txt.gz"
env QT_QPA_PLATFORM=xcb LANG="$language" LC_ALL= LANGUAGE= XDG_RUNTIME_DIR="$work/runtime" \
  XDG_CONFIG_HOME="$work/config" taskset -c 0 "$zwingel" "$work/files/gross1.bin" \
  "$work/files/da.txt" "$work/files/gross2.bin" >"$work/log" 2>&1 &
program=$!
pids+=($program)

main=""
running() {  # the main window while its title shows the running file's percentage
  local w
  for w in $(xdotool search --name 'Zwingel$' 2>/dev/null); do
    [[ "$(xdotool getwindowname "$w" 2>/dev/null)" =~ ^[0-9]+\ ?%\ –\ Zwingel$ ]] && { main="$w"; return 0; }
  done
  return 1
}
box=""
find_box() {  # a box of Zwingel's besides its window
  local w
  for w in $(xdotool search --onlyvisible --name '^Zwingel$' 2>/dev/null); do
    [ "$w" != "$main" ] && { box="$w"; return 0; }
  done
  return 1
}
# The user goes to the xterm while a file runs: the box must not have come yet.
to_other_while_running() {
  wait_for 30 running || fail "no title with the percentage while a file runs"
  xdotool windowactivate --sync "$other"
  wait_for 10 is_active "$other" || fail "the xterm did not become active"
  find_box && fail "the box came before the xterm was active (the file ran too fast)"
  running || fail "the file ended before the xterm was active (it ran too fast)"
}
typed_line() { grep -qx "$1" "$work/typed" 2>/dev/null; }
# While a box waits: the xterm stays active and gets what is typed, Enter too; the box stays.
box_waits() {  # box_waits WHAT LINE
  wait_for 120 find_box || fail "the $1 did not come"
  sleep 1  # give a focus change, should one come, the time to happen
  is_active "$other" || fail "the $1 took the focus (active: $(active), box: $box)"
  xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_DEMANDS_ATTENTION ||
    fail "the window does not ask for attention while the $1 waits"
  picture "$1"
  xdotool type --delay 30 "$2"
  xdotool key Return
  wait_for 10 typed_line "$2" || fail "what was typed for the xterm did not reach it ($1)"
  xdotool search --onlyvisible --name '^Zwingel$' | grep -qx "$box" ||
    fail "Enter in the xterm closed the $1"
  is_active "$other" || fail "the $1 took the focus while the user typed"
}
# The user comes back to Zwingel: the box takes the keyboard, and Enter answers it.
come_back() {  # come_back WHAT
  xdotool windowactivate "$main" 2>/dev/null || true
  wait_for 10 is_active "$box" || fail "the $1 did not take the focus when Zwingel was activated (active: $(active))"
  if [ -n "${size_before:-}" ]; then
    [ "$(xdotool getwindowgeometry "$main" | grep Geometry)" = "$size_before" ] ||
      fail "the window came back at another size"
  fi
  xdotool key Return
  box_gone() { ! xdotool search --onlyvisible --name '^Zwingel$' | grep -qx "$box"; }
  wait_for 10 box_gone || fail "Enter did not answer the $1"
}

to_other_while_running
box_waits question "fuer das terminal"
come_back question
# Enter is Beide behalten: the new gzip file beside the old one.
wait_for 30 test -e "$work/files/da (1).txt.gz" -o -e "$work/files/da.txt (1).gz" ||
  { ls "$work/files" >&2; fail "the question's answer was not Beide behalten"; }

# This time the window is also tucked away with its minimise button; its size stays.
to_other_while_running
size_before="$(xdotool getwindowgeometry "$main" | grep Geometry)"
xdotool windowminimize --sync "$main"
hidden() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
wait_for 10 hidden || fail "the window was not minimised"
wait_for 10 is_active "$other" || fail "the xterm is not active after the window was minimised"
box_waits summary "noch eine zeile"
come_back summary
# Started with files, the window closes once the summary has been seen.
wait_for 20 sh -c "! kill -0 $program 2>/dev/null" || fail "the program did not end after the summary"
echo "focus-window: both boxes waited behind the xterm and took the keyboard when Zwingel was activated"
