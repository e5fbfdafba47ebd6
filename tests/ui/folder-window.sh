#!/usr/bin/env bash
# The real window on a real X server (Xvfb, Qt's xcb platform, under openbox as on a desktop)
# with folders and tarballs, its texts read through AT-SPI as a screen reader reads them:
#  - a folder handed to the open window by a second launch (as a file manager's service menu
#    starts one) becomes FOLDER.tar.gz, which GNU tar lists; the FIFO in it is skipped, and the
#    message says so;
#  - a folder and a file dragged together from another program (tests/windows/drag_source, an
#    XDND drag source as a file manager's) and dropped on the open window: the folder becomes
#    FOLDER.tar.gz, which GNU tar extracts to the same folder, and the file FILE.gz;
#  - a .tar.gz named on the command line becomes its folder, and the message says where;
#  - Abbrechen while a folder with a 64 GB (sparse) file is packed, and while a tarball of
#    200,000 files is unpacked, both on one processor, clicked once the work is visibly running
#    (its hidden temporary is there, the status line names the folder or the archive): nothing
#    is left under the final name, and no temporary.
#   folder-window.sh ZWINGEL [PICTURES]   (starts its own Xvfb and session bus; with PICTURES, a
#   folder, the screen is pictured there during the drag and with the drop's summary:
#   drop-dragging.png, drop-summary.png)
set -euo pipefail
zwingel="$(realpath "$1")"
pictures="${2:+$(realpath "$2")}"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${FOLDER_WINDOW_INNER:-}" ]; then
  exec env FOLDER_WINDOW_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" \
    dbus-run-session -- "$0" "$zwingel" ${pictures:+"$pictures"}
fi
python=/usr/bin/python3  # Debian's, which has pyatspi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
mkdir "$work/files"
# The last processor this test may use: the Wine tests take the first.
cpu="$(taskset -cp $$ | sed -E 's/.*[ ,-]//')"

fail() {
  echo "folder-window: $*" >&2
  for f in tree zwingel.log drag.out drag.err; do [ -e "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }; done
  ls -la "$work/files" >&2
  exit 1
}
pass() { echo "folder-window: $*"; }
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}
tree() { "$python" "$here/accessible_tree.py" >"$work/tree" 2>>"$work/tree.err"; }
has() { grep -qP -- "$1" "$work/tree"; }  # has PERL-REGEX: a line of the tree
tree_has() { tree && has "$1"; }
# A box's text comes broken into lines: read with its breaks as spaces.
said() { tr '\n' ' ' <"$work/tree" | grep -qP -- "$1"; }
tree_says() { tree && said "$1"; }
temporary() { find "$work/files" -maxdepth 1 -name '.*.tmp' | grep -q .; }
ended() { ! kill -0 "$program" 2>/dev/null; }
picture() {  # the screen without its empty black border
  [ -z "$pictures" ] || import -window root png:- | convert - -trim +repage "$pictures/drop-$1.png"
}

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "the window manager did not start"

start() {  # start [FILE...]: the window in German on one processor, with accessibility on
  (cd "$work/files" && exec env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE= XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" taskset -c "$cpu" "$zwingel" "$@" >>"$work/zwingel.log" 2>&1) &
  program=$!
  pids+=($program)
  window=""
  wait_for 30 find_window || fail "the window did not appear"
  place "$window"
}
# X, Y, WIDTH and HEIGHT of a window on the screen (xdotool's own geometry counts a window
# manager's frame twice).
place() {
  eval "$(xwininfo -id "$1" | sed -nE 's/^ +Absolute upper-left X: +(-?[0-9]+)$/X=\1/p
    s/^ +Absolute upper-left Y: +(-?[0-9]+)$/Y=\1/p; s/^ +Width: +([0-9]+)$/WIDTH=\1/p
    s/^ +Height: +([0-9]+)$/HEIGHT=\1/p')"
}
find_window() { window="$(xdotool search --onlyvisible --name 'Zwingel$' | head -n 1)"; [ -n "$window" ]; }
# The batch's message: the one window called Zwingel besides the main window; Return answers OK.
box=""
find_box() {
  box=""
  local w
  for w in $(xdotool search --onlyvisible --name '^Zwingel$' 2>/dev/null); do
    [ "$w" != "$window" ] && box="$w"
  done
  [ -n "$box" ]
}
answer_box() {
  wait_for 60 find_box || fail "no message"
  xdotool windowfocus --sync "$box" key Return
}
cancel_click() {  # one click in the middle of Abbrechen (409,76 88x24 in the window)
  xdotool mousemove $((X + 409 + 44)) $((Y + 76 + 12)) click 1
}

# A folder handed to the open window, with a FIFO that no archive can hold.
mkdir -p "$work/files/Fotos/2024" "$work/files/Fotos/leer"
head -c 300000 /dev/urandom >"$work/files/Fotos/2024/IMG_0412.jpg"
echo "Urlaub" >"$work/files/Fotos/notiz.txt"
mkfifo "$work/files/Fotos/rohr"
start
# A second launch for the folder, as a file manager's "Mit Zwingel komprimieren" starts one: it
# hands the folder to the open window and ends.
(cd "$work/files" && env QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" "$zwingel" Fotos) ||
  fail "the second launch failed"
wait_for 60 tree_says $'label\tOrdner '"$work"'/files/Fotos erfolgreich komprimiert\.' ||
  fail "no message that the folder was compressed"
said '1 Eintrag übersprungen: rohr\.' || fail "the message does not name the skipped FIFO"
answer_box
[ "$(tar tzf "$work/files/Fotos.tar.gz" | sort | tr '\n' ' ')" = \
  "Fotos/ Fotos/2024/ Fotos/2024/IMG_0412.jpg Fotos/leer/ Fotos/notiz.txt " ] ||
  fail "GNU tar lists other entries: $(tar tzf "$work/files/Fotos.tar.gz" | tr '\n' ' ')"
mkdir "$work/check"
tar xzf "$work/files/Fotos.tar.gz" -C "$work/check"
cmp -s "$work/check/Fotos/2024/IMG_0412.jpg" "$work/files/Fotos/2024/IMG_0412.jpg" ||
  fail "the archive's file differs"
pass "a folder handed over to the window became Fotos.tar.gz; the FIFO was skipped and named"

# A folder and a file dragged together from another program onto the open window, as from a
# file manager: the folder becomes its .tar.gz, the file its .gz, one summary for both.
read -ra qt_flags <<<"$(pkg-config --cflags --libs Qt6Widgets)"
c++ -std=c++17 -O1 -fPIC "$here/../windows/drag_source.cpp" -o "$work/drag_source" \
  "${qt_flags[@]}" || fail "cannot build the drag source"
mkdir -p "$work/files/Reise ü/Tag 1" "$work/files/Reise ü/leer"
head -c 200000 /dev/urandom >"$work/files/Reise ü/Tag 1/Strand.jpg"
echo "Hotel am Meer" >"$work/files/Reise ü/plan.txt"
chmod 755 "$work/files/Reise ü/plan.txt"
touch -d 2021-07-14T10:00:00 "$work/files/Reise ü/plan.txt" "$work/files/Reise ü/leer"
seq 1 20000 >"$work/files/Liste ä.txt"
cp "$work/files/Liste ä.txt" "$work/Liste.orig"
source_window=""
find_source() {
  source_window="$(xdotool search --onlyvisible --name '^drag source$' | head -n 1)"
  [ -n "$source_window" ]
}
source_ended() { ! kill -0 "$drag_pid" 2>/dev/null; }
(cd "$work" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$work/drag_source" \
  "$work/files/Reise ü" "$work/files/Liste ä.txt" >"$work/drag.out" 2>"$work/drag.err") &
drag_pid=$!
pids+=("$drag_pid")
wait_for 20 find_source || fail "the drag source did not appear"
# The way a hand moves: over the screen, onto the window, a moment of rest, release.
xdotool mousemove --window "$source_window" 50 30 mousedown 1
for step in 200 400; do
  xdotool mousemove $step $step
  sleep 0.1
done
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool mousemove_relative 5 0
sleep 0.3
picture dragging
xdotool mouseup 1
# The source ends once the window has fetched the dropped names (or after a minute without).
wait_for 70 source_ended || fail "the drag source did not end"
grep -qx dropped "$work/drag.out" || fail "the window refused the drop"
wait_for 60 tree_says $'label\t2 von 2 Dateien erledigt\.' || fail "no summary of the drop"
said 'Komprimiert: 2' || fail "the summary does not count two compressed"
picture summary
answer_box
mkdir "$work/dropped"
tar xzf "$work/files/Reise ü.tar.gz" -C "$work/dropped" ||
  fail "GNU tar cannot extract the dropped folder's archive"
# Names, kinds, modes and times (whole seconds, as the archive keeps them).
listing() {
  (cd "$1" && find . -printf '%p %y %m %TY-%Tm-%Td %TH:%TM:%TS\n' | sed -E 's/\.[0-9]+$//' | sort)
}
[ "$(listing "$work/dropped/Reise ü")" = "$(listing "$work/files/Reise ü")" ] ||
  fail "GNU tar extracts another folder:" \
    "$(diff <(listing "$work/files/Reise ü") <(listing "$work/dropped/Reise ü"))"
diff -r "$work/dropped/Reise ü" "$work/files/Reise ü" >/dev/null ||
  fail "the dropped folder's files differ"
gzip -dc "$work/files/Liste ä.txt.gz" | cmp -s - "$work/Liste.orig" ||
  fail "the dropped file's .gz differs"
temporary && fail "a temporary was left"
rm -rf "$work/dropped"
pass "a folder and a file dropped on the window became Reise ü.tar.gz and Liste ä.txt.gz"

# The archive named on the command line, as a file manager's double-click names it: its folder
# appears beside it and the window goes once the message is answered.
mv "$work/files/Fotos" "$work/Fotos.orig"
kill "$program"; wait "$program" 2>/dev/null || true
start "$work/files/Fotos.tar.gz"
wait_for 60 tree_says $'label\tArchiv '"$work"'/files/Fotos\.tar\.gz erfolgreich entpackt: '"$work"'/files/Fotos' ||
  fail "no message that the archive was unpacked"
answer_box
wait_for 20 ended || fail "the window started for the archive did not close"
[ "$(cd "$work/files/Fotos" && find . | sort)" = "$(cd "$work/Fotos.orig" && find . ! -name rohr | sort)" ] ||
  fail "the unpacked folder is not the one packed"
cmp -s "$work/Fotos.orig/2024/IMG_0412.jpg" "$work/files/Fotos/2024/IMG_0412.jpg" ||
  fail "the unpacked file differs"
temporary && fail "a temporary was left"
pass "a .tar.gz named on the command line became its folder"
rm -rf "$work/files"/* "$work/check"

# Abbrechen while a folder is packed: a 64 GB sparse file takes a good while on one processor.
mkdir "$work/files/Gross"
truncate -s 64G "$work/files/Gross/riesig.bin"
start "$work/files/Gross"
wait_for 30 temporary || fail "the folder's archive did not begin"
wait_for 30 tree_has $'^label\tOrdner Gross wird komprimiert: riesig\.bin\t' ||
  fail "the status line does not name the folder and its file"
has $'^progress bar\tFortschritt\t.+\t[0-9]+/[1-9]' || fail "no bar"
cancel_click
wait_for 30 tree_says $'label\tDas Komprimieren von '"$work"'/files/Gross wurde abgebrochen\.' ||
  fail "no message that the packing was cancelled"
answer_box
wait_for 20 ended || fail "the window did not close after the cancel"
[ -e "$work/files/Gross.tar.gz" ] && fail "an archive was left under its name"
temporary && fail "a temporary was left"
pass "Abbrechen while a folder was packed left nothing"
rm -rf "$work/files"/*

# Abbrechen while a tarball of many files is unpacked into its hidden temporary folder.
"$python" - "$work/files/viele.tar.gz" <<'EOF'
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w:gz", compresslevel=1, format=tarfile.GNU_FORMAT) as tar:
    for i in range(200000):
        data = b"x" * (i % 97) + b"\n"
        info = tarfile.TarInfo(f"viele/d{i // 1000:04}/f{i % 1000:04}.txt")
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
EOF
start "$work/files/viele.tar.gz"
wait_for 30 temporary || fail "the unpacking did not begin"
wait_for 30 tree_has $'^label\tArchiv viele\.tar\.gz wird entpackt: viele/' ||
  fail "the status line does not name the archive and its entry"
cancel_click
wait_for 30 tree_says $'label\tDas Entpacken von '"$work"'/files/viele\.tar\.gz wurde abgebrochen\.' ||
  fail "no message that the unpacking was cancelled"
answer_box
wait_for 20 ended || fail "the window did not close after the cancel"
[ -e "$work/files/viele" ] && fail "a folder was left under its name"
temporary && fail "a temporary folder was left"
pass "Abbrechen while a tarball was unpacked left nothing"
