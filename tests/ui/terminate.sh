#!/usr/bin/env bash
# The real window on a real X server (Xvfb, Qt's xcb platform), ended by the system as a logout,
# a shutdown or `kill` ends it: SIGTERM, SIGHUP and SIGINT while a large file is compressed (a
# second file waiting behind it), a second SIGTERM right after the first, and SIGTERM while a box
# waits for the user (the existing-output question, the quit question, the open dialog, the
# batch's message). Each time the program must end by itself with 128 + the signal, show no
# further box, and leave nothing of the running file and nothing of the waiting one; an existing
# file stays as it was.
#   terminate.sh ZWINGEL   (starts an Xvfb of its own)
set -euo pipefail
zwingel="$(realpath "$1")"

work="$(mktemp -d)"
pid=""
xvfb=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/files"
# Xvfb picks a free display itself and says which (xvfb-run -a can pick the display another test
# starting at the same moment picks).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "terminate: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
# 64 GB of zeros as a sparse file: compressing it on one processor takes a good while on any
# machine (about a minute here), and it takes no room.
truncate -s 64G "$work/files/gross.bin"
# The last processor this test may use: the Wine tests take the first.
cpu="$(taskset -cp $$ | sed -E 's/.*[ ,-]//')"
echo "klein" >"$work/files/klein.txt"

fail() { echo "terminate: $*" >&2; cat "$work/log" >&2 || true; ls -la "$work/files" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.05; done
}
# Anything in the folder but the sources (and, where a case made one, the file kept.gz).
leftovers() {
  find "$work/files" -mindepth 1 ! -name gross.bin ! -name klein.txt ! -name kept.gz \
    ! -name kept -printf '%f\n'
}
temporary() { find "$work/files" -name '.*.tmp' | grep -q .; }
windows() {  # the number of visible windows called Zwingel: the main window and its boxes
  xdotool search --onlyvisible --name 'Zwingel$' 2>/dev/null | wc -l
}
two_windows() { [ "$(windows)" -ge 2 ]; }
a_window() { [ "$(windows)" -ge 1 ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

start() {  # start FILE...: the window on one processor, started for files as a file manager starts it
  (cd "$work/files" && exec env QT_QPA_PLATFORM=xcb ZWINGEL_FILE_DIALOG=qt LANG=de_DE.UTF-8 \
    LC_ALL=de_DE.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" taskset -c "$cpu" "$zwingel" "$@" >"$work/log" 2>&1) &
  pid=$!
}

# finish NAME SIGNAL: the program must end within a while with 128 + SIGNAL's number.
finish() {
  local name="$1" number
  number="$(kill -l "$2")"
  wait_for 30 ended || fail "$name: the program did not end"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq $((128 + number)) ] || fail "$name: exit status $status, not $((128 + number))"
}

# A signal while the large file is compressed, the small one waiting behind it.
for signal in TERM HUP INT TERM-TWICE; do
  start gross.bin klein.txt
  wait_for 30 temporary || fail "$signal: the compression did not start"
  kill -"${signal%-TWICE}" "$pid"
  [ "$signal" = TERM-TWICE ] && kill -TERM "$pid"
  finish "$signal" "${signal%-TWICE}"
  [ -z "$(leftovers)" ] || fail "$signal: left $(leftovers)"
done

# SIGTERM while a box waits: the program still ends, and the box's question stays unanswered.
echo "älter" >"$work/files/kept"
gzip -c "$work/files/kept" >"$work/files/kept.gz"
cp "$work/files/kept.gz" "$work/kept.gz.before"
rm "$work/files/kept"
echo "neu" >"$work/files/kept"
# The existing-output question: kept.gz is in the way of compressing kept.
start kept
wait_for 30 two_windows || fail "question: the existing-output question did not appear"
kill -TERM "$pid"
finish question TERM
cmp -s "$work/files/kept.gz" "$work/kept.gz.before" || fail "question: kept.gz was changed"
[ -z "$(leftovers)" ] || fail "question: left $(leftovers)"
rm "$work/files/kept" "$work/files/kept.gz"

# The quit question: Beenden (352,16 145x49 in the window) while the large file is compressed.
start gross.bin
wait_for 30 temporary || fail "quit: the compression did not start"
window="$(xdotool search --onlyvisible --name 'Zwingel$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 352 + 72)) $((Y + 16 + 24)) click 1
wait_for 30 two_windows || fail "quit: the quit question did not appear"
kill -TERM "$pid"
finish quit TERM
[ -z "$(leftovers)" ] || fail "quit: left $(leftovers)"

# The open dialog (Neue GZIP-Datei, 16,16 145x49 in the window) of an idle window.
start
wait_for 30 a_window || fail "dialog: the window did not appear"
window="$(xdotool search --onlyvisible --name 'Zwingel$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 16 + 72)) $((Y + 16 + 24)) click 1
dialog_up() { xdotool search --onlyvisible --name '^Dateien komprimieren$' 2>/dev/null | grep -q .; }
wait_for 30 dialog_up || fail "dialog: the open dialog did not appear"
kill -TERM "$pid"
finish dialog TERM
[ -z "$(leftovers)" ] || fail "dialog: left $(leftovers)"

# The batch's closing message, with the work done: the file stays, the program ends.
start klein.txt
wait_for 30 two_windows || fail "message: the batch's message did not appear"
kill -TERM "$pid"
finish message TERM
[ "$(leftovers)" = klein.txt.gz ] || fail "message: expected klein.txt.gz only, found $(leftovers)"
gzip -t "$work/files/klein.txt.gz" || fail "message: klein.txt.gz is not whole"
echo "terminate: every signal stopped the window cleanly and left nothing"
