#!/usr/bin/env bash
# The real window on a real X server (Xvfb, Qt's xcb platform) with a private session bus, as the
# desktop and a screen reader see it:
#  - through the accessibility bus (AT-SPI): every control's name and description, in English
#    and in German, the progress bar's value, and the status line's text while a file runs and
#    once it is done;
#  - the window's title with the percentage while a large file runs;
#  - the launcher entry's progress (com.canonical.Unity.LauncherEntry Update) while it runs and
#    its end, and, as the batch (a large file and one that is not there) ended while another
#    window was active, the notification with the warning icon and the summary's first line
#    (org.freedesktop.Notifications Notify, answered by a stand-in server that offers actions)
#    and the launcher entry's call for attention; the notification's "open folder" action opens
#    the folder the file is in; with the window active, no notification.
#   desktop-window.sh ZWINGEL   (starts its own Xvfb and session bus)
set -euo pipefail
zwingel="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${DESKTOP_WINDOW_INNER:-}" ]; then
  exec env DESKTOP_WINDOW_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" \
    dbus-run-session -- "$0" "$@"
fi
python=/usr/bin/python3  # Debian's, which has pyatspi and python3-dbus

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
mkdir "$work/files" "$work/bin"
# The folder the notification's action opens is handed to xdg-open; this one only notes it.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

fail() {
  echo "desktop-window: $*" >&2
  for f in bus.log tree zwingel.log; do [ -e "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }; done
  exit 1
}
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.2; done
}
tree() { "$python" "$here/accessible_tree.py" >"$work/tree" 2>>"$work/tree.err"; }
has() { grep -qP -- "$1" "$work/tree"; }                # has PERL-REGEX: a line of the tree
tree_has() { tree && has "$1"; }
logged() { grep -qP -- "$1" "$work/bus.log" 2>/dev/null; }

"$python" "$here/fake_desktop.py" "$work/bus.log" 2>"$work/fake.err" &
pids+=($!)
wait_for 20 logged '"ready"' || fail "the stand-in desktop did not start"

start() {  # start LANG [FILE]: the program on the X server, with its accessibility always on
  env PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    LANG="$1" LC_ALL= LANGUAGE= XDG_RUNTIME_DIR="$work/runtime" \
    taskset -c 0 "$zwingel" "${@:2}" >>"$work/zwingel.log" 2>&1 &
  program=$!
  pids+=($program)
}

# Idle, in English: each control by name, each with a description.
start en_US.UTF-8
wait_for 30 tree_has $'^filler\tZwingel\t' || fail "the English window is not on the accessibility bus"
for name in "New gzip file" "Open gzip file" "Quit" "Cancel"; do
  has $'^push button\t'"$name"$'\t.+' || fail "no button \"$name\" with a description"
done
has $'^progress bar\tProgress\t.+\t0/' || fail "no progress bar \"Progress\" with a description"
has $'^label\tZwingel – compress and decompress files with gzip\t.+' ||
  fail "the status line cannot be read"
kill "$program"; wait "$program" 2>/dev/null || true

# A file large enough to run well past the notice's five seconds on one processor (about 20 s
# here, so also on a processor three times as fast), and one that is not there, in German, while
# another window is the active one. Random bytes: their speed does not depend on the file system.
head -c $((1280 * 1024 * 1024)) /dev/urandom >"$work/files/gross.bin"
start de_DE.UTF-8 "$work/files/gross.bin" "$work/files/fehlt.txt"
title=""
running_window=""
running_title() {
  local w
  for w in $(xdotool search --name 'Zwingel$' 2>/dev/null); do
    title="$(xdotool getwindowname "$w")"
    [[ "$title" =~ ^[0-9]+\ %\ –\ Zwingel$ ]] && { running_window="$w"; return 0; }
  done
  return 1
}
wait_for 30 running_title || fail "no title with the percentage while the file runs"
xmessage -name andere "Ein anderes Fenster" &
pids+=($!)
other=""
find_other() { other="$(xdotool search --classname andere | head -n 1)"; [ -n "$other" ]; }
wait_for 20 find_other || fail "the other window did not appear"
xdotool windowfocus "$other"
echo "title while running: $title"

for name in "Neue GZIP-Datei" "GZIP-Datei öffnen" "Beenden" "Abbrechen"; do
  has $'^push button\t'"$name"$'\t.+' || tree_has $'^push button\t'"$name"$'\t.+' ||
    fail "no button \"$name\" with a description"
done
tree
has $'^filler\t[0-9]+ % – Zwingel\t' || fail "the accessible window has no percentage"
# The bar counts both files' bytes and a share of 64 KiB for each file.
has $'^progress bar\tFortschritt\t.+\t[1-9][0-9]*/1342308352$' || fail "the progress bar's value cannot be read"
has $'^label\tDatei 1 von 2: '"$work"$'/files/gross.bin wird komprimiert.\t.+' ||
  fail "the status line cannot be read"
wait_for 20 tree_has $'^label\t[0-9]+ MB/s, noch etwa [0-9]' || fail "no speed and time left"
grep -P $'^label\t[0-9]+ MB/s' "$work/tree"

# The end: the notification, the launcher entry, the folder opened by the notification's action.
wait_for 180 logged '"call": "Notify"' || fail "no notification when the batch ended"
grep '"Notify"' "$work/bus.log"
# One of the two failed: the warning icon, and the summary's first line.
logged '"call": "Notify", "app": "Zwingel", "icon": "dialog-warning", "summary": "Zwingel", "body": "1 von 2 Dateien erledigt.", ' ||
  fail "the notification does not say what was done"
logged '"actions": \["open-folder", "Ordner öffnen"\]' || fail "the notification has no action"
logged '"call": "GetCapabilities"' || fail "the server's capabilities were not asked"
wait_for 10 test -s "$work/opened" || fail "the action did not open the folder"
[ "$(cat "$work/opened")" = "file://$work/files" ] || fail "the action opened $(cat "$work/opened")"
uri='"uri": "application://zwingel.desktop"'
logged '"signal": "Update", '"$uri"', "progress": 0\.[0-9]*[1-9][0-9]*, "visible": true' ||
  fail "the launcher entry showed no progress"
logged '"visible": false, "urgent": true' || fail "the launcher entry did not ask for attention"
# At most one update a percent of the batch and its few changes of state, however long it runs (an
# update a block would be thousands).
[ "$(grep -c '"signal": "Update"' "$work/bus.log")" -le 110 ] || fail "too many launcher updates"
[ "$(grep '"signal": "Update"' "$work/bus.log" | uniq -d | wc -l)" -eq 0 ] ||
  fail "the same launcher update was sent twice in a row"
# One of the two failed: the finished line names it, and the bar counts only the file done.
took='[0-9]+ (s|min)( [0-9]+ s)?'
wait_for 20 tree_has $'^label\tFertig: 1 von 2 Dateien, 1 fehlgeschlagen, in '"$took"$'\t' ||
  fail "the status line does not say what was done and what failed"
has $'^progress bar\tFortschritt\t.+\t1342242816/1342308352$' || fail "the bar does not count only the work done"
[ -s "$work/files/gross.bin.gz" ] || fail "no gzip file"
kill "$program"; wait "$program" 2>/dev/null || true

# The same file again, with Zwingel's window the active one: the user is looking, so the
# desktop hears nothing but the launcher entry's progress.
mv "$work/files/gross.bin" "$work/files/gross2.bin"
start de_DE.UTF-8 "$work/files/gross2.bin"
wait_for 30 running_title || fail "no title with the percentage while the file runs again"
xdotool windowfocus "$running_window"
wait_for 180 tree_has $'^label\tFertig: 1 Datei in '"$took"$'\t' || fail "the second file did not end"
sleep 1
[ "$(grep -c '"call": "Notify"' "$work/bus.log")" -eq 1 ] ||
  fail "a notification came while the window was active"
echo "desktop-window: names, title, status, launcher entry and notification as expected"
