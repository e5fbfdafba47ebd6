#!/usr/bin/env bash
# The desktop's own file dialog (GTK, through Qt's GTK platform theme) on Xvfb with a private
# session bus, read through AT-SPI as a screen reader reads it: its accept button says "Öffnen"
# with no '&' showing, after a file was picked in another folder the next dialog opens in that
# folder, and its second file type opens it again for a folder, which becomes FOLDER.tar.gz.
#   desktop-dialog.sh ZWINGEL   (starts its own Xvfb and session bus)
set -euo pipefail
zwingel="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${DESKTOP_DIALOG_INNER:-}" ]; then
  exec env DESKTOP_DIALOG_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" \
    dbus-run-session -- "$0" "$@"
fi
python=/usr/bin/python3  # Debian's, which has pyatspi

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
mkdir "$work/start" "$work/Andere"
echo "ein paar Zeilen" >"$work/Andere/klein.txt"

fail() {
  echo "desktop-dialog: $*" >&2
  for f in tree zwingel.log; do [ -e "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }; done
  exit 1
}
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.2; done
}
tree_has() { "$python" "$here/accessible_tree.py" >"$work/tree" 2>/dev/null && grep -qP -- "$1" "$work/tree"; }

cd "$work/start"
QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  LANG=de_DE.UTF-8 LC_ALL= XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" "$zwingel" >"$work/zwingel.log" 2>&1 &
pid=$!
window=""
find_window() { window="$(xdotool search --onlyvisible --name '^Zwingel$' | head -n 1)"; [ -n "$window" ]; }
wait_for 30 find_window || fail "the window did not appear"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
open_dialog() {  # Neue GZIP-Datei (16,16 145x49 in the window)
  xdotool mousemove $((X + 16 + 72)) $((Y + 16 + 24)) click 1
  wait_for 30 tree_has $'^file chooser\tDateien komprimieren\t' || fail "the GTK dialog did not open"
}

open_dialog
grep -qP $'^push button\tÖffnen\t' "$work/tree" || fail "the dialog has no button \"Öffnen\""
if grep -P $'^push button\t[^\t]*&' "$work/tree"; then fail "an '&' shows in the dialog's buttons"; fi
# The name typed into GTK's location box, then Enter: the file is compressed.
dialog="$(xdotool search --onlyvisible --name '^Dateien komprimieren$' | head -n 1)"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 30 "$work/Andere/klein.txt"
sleep 0.5
xdotool key Return
wait_for 30 test -s "$work/Andere/klein.txt.gz" || fail "the chosen file was not compressed"
# Its message, closed with Enter.
wait_for 30 tree_has $'^alert\tZwingel\t' || fail "no message after the file"
box="$(xdotool search --onlyvisible --name '^Zwingel$' | grep -v "^$window\$" | head -n 1)"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 20 test -z "$(xdotool search --onlyvisible --name '^Zwingel$' | grep -v "^$window\$")" ||
  fail "the message did not close"

# The next dialog opens in the folder used last: its path bar ends with that folder.
open_dialog
grep -qP $'^toggle button\tAndere\t' "$work/tree" || fail "the dialog did not open in the folder used last"

# Its second file type, chosen as a screen reader's user chooses it: the GTK dialog opens again
# for folders, and the folder named in it becomes FOLDER.tar.gz.
"$python" - <<'EOF_PY' || fail "the dialog has no file type for folders"
import sys
import pyatspi
def find(accessible, role):
    found = [accessible] if accessible.getRoleName() == role else []
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            found += find(child, role)
    return found
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is None or app.name != "zwingel":
        continue
    for item in find(app, "menu item"):
        if item.name.startswith("Ordner"):
            item.queryAction().doAction(0)
            sys.exit(0)
sys.exit(1)
EOF_PY
mkdir "$work/Andere/Fotos"
echo "Urlaub" >"$work/Andere/Fotos/notiz.txt"
wait_for 30 tree_has $'^combo box\tOrdner' || fail "the dialog did not open again for folders"
dialog="$(xdotool search --onlyvisible --name '^Dateien komprimieren$' | head -n 1)"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 30 "$work/Andere/Fotos"
sleep 0.5
xdotool key Return
# The message's text comes broken into lines: read with its breaks as spaces.
said() { tree_has . && tr '\n' ' ' <"$work/tree" | grep -qP -- "$1"; }
wait_for 30 said $'label\tOrdner '"$work"'/Andere/Fotos erfolgreich komprimiert\.' ||
  fail "the folder picked in the GTK dialog was not compressed"
[ "$(tar tzf "$work/Andere/Fotos.tar.gz" | sort | tr '\n' ' ')" = "Fotos/ Fotos/notiz.txt " ] ||
  fail "the folder's archive holds something else"
echo "desktop-dialog: the GTK dialog says Öffnen, opens in the folder used last, and picks a folder"
