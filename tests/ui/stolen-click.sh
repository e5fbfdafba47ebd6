#!/usr/bin/env bash
# The real window on a real X server (Xvfb, Qt's xcb platform), driven as a person would with
# xdotool: a path typed into the open dialog and confirmed with Enter, then ONE click on
# Abbrechen while a large file is compressed. The click must stop it: nothing may be left, and no
# gzip file may appear. (The dialog's name completer used to keep its list open after Enter, and
# that list took the next click just to close itself.)
#   stolen-click.sh ZWINGEL   (starts its own Xvfb through xvfb-run)
set -euo pipefail
zwingel="$(realpath "$1")"
if [ -z "${STOLEN_CLICK_INNER:-}" ]; then
  exec env STOLEN_CLICK_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/files"
# 64 GB of zeros as a sparse file: compressing it on one processor takes a good while on any
# machine (about a minute here), and it takes no room.
truncate -s 64G "$work/files/gross.bin"
# The last processor this test may use: the Wine tests take the first.
cpu="$(taskset -cp $$ | sed -E 's/.*[ ,-]//')"

fail() { echo "stolen-click: $*" >&2; cat "$work/log" >&2 || true; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}
outputs() { find "$work/files" -mindepth 1 ! -name gross.bin | grep -q .; }
no_outputs() { ! outputs; }

cd "$work/files"
QT_QPA_PLATFORM=xcb ZWINGEL_FILE_DIALOG=qt LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  taskset -c "$cpu" "$zwingel" >"$work/log" 2>&1 &
pid=$!
window=""
find_window() { window="$(xdotool search --onlyvisible --name '^Zwingel' | head -n 1)"; [ -n "$window" ]; }
wait_for 30 find_window || fail "the window did not appear"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
# Neue GZIP-Datei (16,16 145x49 in the window).
xdotool mousemove $((X + 16 + 72)) $((Y + 16 + 24)) click 1
dialog=""
find_dialog() { dialog="$(xdotool search --name '^Dateien komprimieren$' | head -n 1)"; [ -n "$dialog" ]; }
wait_for 30 find_dialog || fail "the file dialog did not open"
sleep 0.5
xdotool windowfocus --sync "$dialog"
# Typed as a person types it, so that the completer offers names on the way.
xdotool type --delay 40 "$work/files/gross"
sleep 0.5
xdotool type --delay 40 ".bin"
sleep 0.5
xdotool key Return
wait_for 30 outputs || fail "the compression did not start"
sleep 0.3

# One click in the middle of Abbrechen (409,76 88x24 in the window).
xdotool mousemove $((X + 409 + 44)) $((Y + 76 + 12)) click 1
if ! wait_for 20 no_outputs; then
  ls -l "$work/files" >&2
  fail "one click on Abbrechen did not stop the compression"
fi
[ -e "$work/files/gross.bin.gz" ] && fail "a gzip file was left"
kill -0 "$pid" || fail "the program ended"
echo "stolen-click: one click stopped the compression and left nothing"
