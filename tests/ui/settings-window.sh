#!/usr/bin/env bash
# The real window on a real X server (Xvfb, Qt's xcb platform), driven with xdotool as a person
# would: Ctrl+, opens the settings, Alt+K chooses Kleiner, Enter gives OK. The program ends; the
# next start compresses a file with the kept choice, and its header's XFL byte says "smallest" (2).
#   settings-window.sh ZWINGEL   (starts its own Xvfb through xvfb-run)
set -euo pipefail
zwingel="$(realpath "$1")"
if [ -z "${SETTINGS_WINDOW_INNER:-}" ]; then
  exec env SETTINGS_WINDOW_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/config" "$work/files"
seq 1 200000 | sed 's/$/ Zeilen Text, die sich gut komprimieren lassen/' >"$work/files/text.txt"

fail() { echo "settings-window: $*" >&2; cat "$work/log" >&2 || true; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}
start() {
  QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" "$zwingel" "$@" >>"$work/log" 2>&1 &
  pid=$!
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""; }
window=""
find_window() { window="$(xdotool search --onlyvisible --name '^Zwingel' | head -n 1)"; [ -n "$window" ]; }
dialog=""
find_dialog() { dialog="$(xdotool search --onlyvisible --name '^Einstellungen$' | head -n 1)"; [ -n "$dialog" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name '^Einstellungen$' >/dev/null; }
kept() { grep -qx 'preset=smaller' "$work/config/Zwingel/zwingel.conf" 2>/dev/null; }
packed() { [ -s "$work/files/text.txt.gz" ] && gzip -t "$work/files/text.txt.gz" 2>/dev/null; }

cd "$work/files"
start
wait_for 30 find_window || fail "the window did not appear"
sleep 0.5
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key ctrl+comma
wait_for 30 find_dialog || fail "Ctrl+, did not open the settings"
sleep 0.3
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key alt+k
sleep 0.3
xdotool key Return
wait_for 10 dialog_gone || fail "Enter did not close the settings"
wait_for 10 kept || { cat "$work/config/Zwingel/zwingel.conf" >&2 || true; fail "Kleiner was not kept"; }
stop

# A new start, with a file: the kept choice holds for it.
start text.txt
wait_for 60 packed || fail "the file was not compressed"
xfl="$(od -An -tu1 -j8 -N1 "$work/files/text.txt.gz" | tr -d ' ')"
[ "$xfl" = 2 ] || fail "XFL is $xfl, not 2 (smallest)"
stop
echo "settings-window: Ctrl+, Kleiner, OK kept the choice; the next start compressed with XFL 2"
