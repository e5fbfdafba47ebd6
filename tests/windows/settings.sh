#!/usr/bin/env bash
# The settings of the real zwingel.exe window under Wine, on an X server of its own, as a person
# meets them: the small button in the panel (its tip and name), Ctrl+, and the system menu's entry
# (Alt+Space) open the dialog; a preset chosen there and OK are kept in HKCU\Software\Zwingel and
# hold after a restart, seen on disk in each gzip file's XFL byte (2 Kleiner, 0 Normal, 4
# Schneller) and its size; garbage in the registry gives the defaults; with the trash chosen the
# original goes to the Unix trash (Wine's Recycle Bin) with its .trashinfo once its result is
# verified, and stays when the file fails; --best and --fast on the command line and handed over
# by a second launch to the running window hold for those files alone; the dialog in English.
#
#   settings.sh ZWINGEL_EXE WINDOW_TEXTS_EXE WINE_LOADER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zwingel="$(realpath "$1")"
texts_exe="$(realpath "$2")"
loader="$3"

export DESKTOP_NAME=settings
# Typed into Wine like the window test, which drops keys under load: on one processor, one test
# after the other (their RESOURCE_LOCK).
DESKTOP_CPUS="$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')"
export DESKTOP_CPUS
# Wine's Recycle Bin is the freedesktop.org trash under the home the desktop sets.
unset XDG_DATA_HOME
# shellcheck source=wine_desktop.sh
source "$here/wine_desktop.sh"
# Not on tmpfs, which a system may count as a RAM drive without a Recycle Bin.
scratch="$(mktemp -d)"
if [ "$(stat -f -c %T "$scratch")" = tmpfs ]; then
    rmdir "$scratch"
    scratch="$(mktemp -d -p "$PWD" zwingel-settings.XXXXXX)"
fi
desktop_start "$scratch" "$loader" "$texts_exe"
# The desktop's trash, as a desktop session has it: Wine recycles into it only where it exists.
trash="$HOME/.local/share/Trash"
mkdir -p "$trash/files" "$trash/info"
# A drive that keeps no Recycle Bin: N:, which Wine is told is a network share. Its drive types
# are read when the session starts: a new session.
share="$scratch/share"
mkdir -p "$share"
ln -s "$share" "$WINEPREFIX/dosdevices/n:"
"$loader" reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
"$desktop_server" -k 2>/dev/null || true
"$desktop_server" -w
"$desktop_server" -p

main_window='class=Zwingel\.MainWindow'
dialog='"Zwingel" class=#32770'
settings='"Einstellungen" class=#32770'
zw_pid=""
main_x=""

fail() {
    desktop_log "FAIL: $*"
    window_texts >&2 || true
    "$loader" reg query 'HKCU\Software\Zwingel' >&2 2>/dev/null || true
    ls -la "$(drive_c work)" >&2 || true
    exit 1
}
pass() { desktop_log "ok: $*"; }

start_window() {
    start_program "$1" "$zwingel" "${@:2}"
    zw_pid=$started_pid
    wait_for 60 window_up "$main_window" || fail "the window did not appear"
    # Wine maps the X window a moment after Windows shows the window.
    wait_for 20 x_window_up Zwingel || fail "the window has no X window"
    main_x="$(xdotool search --onlyvisible --name '^Zwingel$' 2>/dev/null | tail -n 1)"
}
quit_window() {
    click_control "$main_window" 103 || fail "cannot click Beenden"
    wait_for 20 window_gone "$main_window" || fail "the window stayed after Beenden"
    wait "$zw_pid" || fail "zwingel.exe ended with a failure status"
}
press_in_main() { xdotool windowfocus --sync "$main_x" key "$1"; }
main_control() { windows_matching "$main_window" | grep -E "^  [^ ]+ id=$1 "; }
main_text() { main_control "$1" | sed -E 's/^[^"]*"(.*)"[^"]*$/\1/'; }
setting() { windows_matching "$settings" | grep -E "^  [^ ]+ id=$1 "; }
is_checked() { setting "$1" | grep -qE ' checked( focus)?$'; }

# open_settings HOW: the dialog by Ctrl+, or through the system menu.
open_settings() {
    if [ "$1" = menu ]; then
        press_in_main alt+space
        sleep 0.7
        xdotool key e
    else
        press_in_main ctrl+comma
    fi
    wait_for 20 window_up "$settings" || fail "$1 did not open the settings dialog"
    sleep 0.5
}
# The dialog's X window: the keys go there.
settings_x() { xdotool search --onlyvisible --name '^Einstellungen$' 2>/dev/null | tail -n 1; }
# close_settings KEY|ID: Enter or Escape pressed, or a button clicked; the dialog must go.
close_settings() {
    local handle
    handle="$(window_handle "$settings")"
    case "$1" in
      Return | Escape) xdotool windowfocus --sync "$(settings_x)" key "$1" ;;
      *) click_control "$settings" "$1" || fail "no button $1 in the settings dialog" ;;
    esac
    wait_for 15 handle_gone "$handle" || fail "the settings dialog stayed after $1"
    sleep 0.5
}
# choose_preset ID: a click on that radio button; it is then the one set.
choose_preset() {
    click_control "$settings" "$1" || fail "no preset $1 in the dialog"
    wait_for 5 is_checked "$1" || fail "preset $1 is not set after a click on it"
}
stored() { "$loader" reg query 'HKCU\Software\Zwingel' /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { print $2 " " $3 }'; }

work="$(drive_c work)"
mkdir -p "$work"
# A text with the variety of prose, so that the presets' sizes differ as they do on real files.
python3 - "$scratch/text" <<'EOF'
import random, sys
random.seed(30)
words = "der die das und nicht ist ein eine zu den von mit sich auf dem für auch als an nach wie im".split()
words += ["Wort%d" % i for i in range(400)]
with open(sys.argv[1], "w") as out:
    for line in range(40000):
        out.write(" ".join(random.choice(words) for _ in range(random.randint(3, 14))) + ".\n")
EOF
xfl() { od -An -tu1 -j8 -N1 "$1" | tr -d ' '; }

# compress NAME: NAME (a copy of the text) compressed through Neue GZIP-Datei; its XFL and size.
compress() {
    cp "$scratch/text" "$work/$1"
    click_control "$main_window" 101 || fail "cannot click Neue GZIP-Datei"
    wait_for 30 x_window_up "Dateien komprimieren" || fail "the file dialog did not open"
    sleep 0.5
    type_into "Dateien komprimieren" "C:\\work\\$1" || fail "cannot type into the file dialog"
    wait_for 60 window_up "$dialog" || fail "no message after compressing $1"
    windows_matching "$dialog" | grep -qF "Datei C:\\work\\$1 erfolgreich komprimiert." ||
        fail "the message does not say $1 was compressed"
    click_control "$dialog" 1 || fail "cannot close the message"
    wait_for 15 window_gone "$dialog" || fail "the message stayed"
    gzip -dc "$work/$1.gz" | cmp -s - "$scratch/text" || fail "$1.gz does not decompress to $1"
}
size_of() { stat -c %s "$work/$1.gz"; }

# --- the button, the defaults, Ctrl+, -----------------------------------------------------------

start_window de
shown="$(windows_matching "$main_window")"
dpi="$(sed -nE '1s/.* dpi=([0-9]+).*/\1/p' <<<"$shown")"
grep -q " client=$(((531 * dpi + 48) / 96))x$(((148 * dpi + 48) / 96)) " <<<"$shown" ||
    fail "the window is no longer 531x148: $(head -n 1 <<<"$shown")"
[ "$(main_text 108)" = "Einstellungen (Strg+,)" ] || fail "the settings button is not named: $(main_control 108)"
"$desktop_loader" "$desktop_texts_exe" --accessible 2>/dev/null | tr -d '\r' |
    grep -qE '^  [^ ]+ id=108 .* "Einstellungen \(Strg\+,\)"$' ||
    fail "a screen reader gets no name for the settings button"
# Its tip, under the pointer.
# shellcheck disable=SC2046
xdotool mousemove $(control_centre "$main_window" 108)
tip_up() { window_texts | grep -F 'class=tooltips_class32' | grep -qF '"Einstellungen (Strg+,)"'; }
wait_for 10 tip_up || fail "no tip over the settings button"
xdotool mousemove 5 5
pass "the panel's settings button: its name, tip and place, the window's size unchanged"

open_settings ctrl
for expected in '202 &Schneller' '204 &Normal' '206 &Kleiner' '208 Original in den &Papierkorb legen' \
    '210 Im &Hintergrund arbeiten' '1 OK' '2 Abbrechen' '203 Braucht weniger Zeit'; do
    setting "${expected%% *}" | grep -qF "\"${expected#* }" ||
        fail "the dialog has no \"${expected#* }\" as control ${expected%% *}"
done
is_checked 204 || fail "Normal is not the preset at first"
is_checked 202 || is_checked 206 || is_checked 208 || is_checked 210 &&
    fail "something besides Normal is set at first"
setting 204 | grep -q ' focus$' || fail "the keyboard does not start on the chosen preset"
# The arrow keys move the choice between the three presets, never onto an explanation.
for step in 'Down 206' 'Up 204' 'Up 202' 'Down 204'; do
    xdotool windowfocus --sync "$(settings_x)" key "${step% *}"
    chosen_by_key() { is_checked "${step#* }" && setting "${step#* }" | grep -q ' focus$'; }
    wait_for 5 chosen_by_key ||
        fail "${step% *} did not choose preset ${step#* }: $(windows_matching "$settings")"
done
pass "the arrow keys move between the presets"
choose_preset 206
close_settings Escape
[ -z "$(stored preset)" ] || fail "Esc stored the choices"
pass "Ctrl+, opened the dialog with the defaults; Esc kept nothing"

# --- the system menu; Kleiner kept across a restart ----------------------------------------------

open_settings menu
is_checked 204 || fail "Esc changed the preset for the next time"
choose_preset 206
close_settings 1
[ "$(stored preset)" = "REG_SZ smaller" ] || fail "OK did not store preset=smaller: $(stored preset)"
[ "$(stored trash)" = "REG_SZ false" ] || fail "OK did not store trash=false: $(stored trash)"
[ "$(stored background)" = "REG_SZ false" ] || fail "OK did not store background=false"
quit_window
pass "the system menu's entry opened the dialog; Kleiner and OK stored preset=smaller"

start_window de
open_settings ctrl
is_checked 206 || fail "Kleiner was not kept across the restart"
close_settings Escape
compress klein.txt
[ "$(xfl "$work/klein.txt.gz")" = 2 ] || fail "Kleiner gave XFL $(xfl "$work/klein.txt.gz"), not 2"

# Schneller for the next file, in the same window.
open_settings ctrl
choose_preset 202
close_settings Return
[ "$(stored preset)" = "REG_SZ faster" ] || fail "Enter did not store preset=faster"
compress schnell.txt
[ "$(xfl "$work/schnell.txt.gz")" = 4 ] || fail "Schneller gave XFL $(xfl "$work/schnell.txt.gz"), not 4"
pass "after a restart Kleiner: XFL 2, $(size_of klein.txt) bytes; Schneller: XFL 4, $(size_of schnell.txt) bytes"

# A second launch with --best hands its file to this window: Kleiner for that file alone.
cp "$scratch/text" "$work/gereicht.txt"
start_program de "$zwingel" --best 'C:\work\gereicht.txt'
second=$started_pid
wait_for 60 window_up "$dialog" || fail "the handed-over file brought no message"
wait "$second" || fail "the second launch ended with a failure status"
click_control "$dialog" 1
wait_for 15 window_gone "$dialog" || fail "the message stayed"
[ "$(xfl "$work/gereicht.txt.gz")" = 2 ] || fail "--best handed over gave XFL $(xfl "$work/gereicht.txt.gz")"
compress danach.txt
[ "$(xfl "$work/danach.txt.gz")" = 4 ] || fail "--best held beyond the handed-over file"
[ "$(stored preset)" = "REG_SZ faster" ] || fail "--best was stored"
quit_window
pass "--best handed to the running window held for its file alone (XFL 2, then 4 again)"

# On the command line: --best for that run, over the stored Schneller; nothing stored.
cp "$scratch/text" "$work/zeile.txt"
start_window de --best 'C:\work\zeile.txt'
wait_for 60 window_up "$dialog" || fail "no message for the command line's file"
click_control "$dialog" 1
wait_for 20 window_gone "$main_window" || fail "the window stayed after the command line's file"
wait "$zw_pid" || fail "zwingel.exe --best ended with a failure status"
[ "$(xfl "$work/zeile.txt.gz")" = 2 ] || fail "--best gave XFL $(xfl "$work/zeile.txt.gz")"
[ "$(stored preset)" = "REG_SZ faster" ] || fail "--best was stored"
pass "--best on the command line held for its file; the stored Schneller stays"

# --- garbage in the registry gives the defaults ------------------------------------------------

"$loader" reg add 'HKCU\Software\Zwingel' /v preset /t REG_DWORD /d 7 /f >/dev/null 2>&1
"$loader" reg add 'HKCU\Software\Zwingel' /v trash /t REG_SZ /d 'ja bitte' /f >/dev/null 2>&1
"$loader" reg add 'HKCU\Software\Zwingel' /v background /t REG_BINARY /d 0101 /f >/dev/null 2>&1
start_window de
open_settings ctrl
is_checked 204 || fail "a DWORD preset did not give Normal"
is_checked 208 && fail "a garbled trash value did not give the default"
is_checked 210 && fail "a binary background value did not give the default"
close_settings Escape
compress normal.txt
[ "$(xfl "$work/normal.txt.gz")" = 0 ] || fail "Normal gave XFL $(xfl "$work/normal.txt.gz"), not 0"
klein=$(size_of klein.txt)
normal=$(size_of normal.txt)
schnell=$(size_of schnell.txt)
[ "$klein" -lt "$normal" ] && [ "$normal" -lt "$schnell" ] ||
    fail "the sizes are not Kleiner < Normal < Schneller: $klein, $normal, $schnell"
pass "garbage in the registry: the window starts with the defaults; Normal XFL 0, $normal bytes"

# --- the original to the trash ------------------------------------------------------------------

open_settings ctrl
click_control "$settings" 208
wait_for 5 is_checked 208 || fail "the trash's check box did not take the click"
close_settings 1
[ "$(stored trash)" = "REG_SZ true" ] || fail "OK did not store trash=true: $(stored trash)"
cp "$scratch/text" "$work/weg.txt"
click_control "$main_window" 101
wait_for 30 x_window_up "Dateien komprimieren" || fail "the file dialog did not open"
sleep 0.5
type_into "Dateien komprimieren" 'C:\work\weg.txt' || fail "cannot type into the file dialog"
wait_for 60 window_up "$dialog" || fail "no message after compressing weg.txt"
windows_matching "$dialog" | grep -qF 'Das Original ist im Papierkorb.' ||
    fail "the message does not count the original in the trash"
click_control "$dialog" 1
wait_for 15 window_gone "$dialog" || fail "the message stayed"
[ ! -e "$work/weg.txt" ] || fail "the original weg.txt is still in its folder"
cmp -s "$trash/files/weg.txt" "$scratch/text" || fail "weg.txt is not in the trash as it was"
# Where it was, as Wine names it (through the prefix's dosdevices): the same folder.
was="$(sed -n 's/^Path=//p' "$trash/info/weg.txt.trashinfo" 2>/dev/null)"
[ "$(basename "$was")" = weg.txt ] && [ "$(realpath "$(dirname "$was")")" = "$(realpath "$work")" ] ||
    fail "the trash has no .trashinfo naming where weg.txt was: $(cat "$trash/info/weg.txt.trashinfo" 2>&1)"
gzip -dc "$work/weg.txt.gz" | cmp -s - "$scratch/text" || fail "weg.txt.gz is not intact"
# A damaged gzip file fails: it stays where it is and out of the trash.
gzip -c "$scratch/text" >"$work/kaputt.txt.gz"
size=$(stat -c %s "$work/kaputt.txt.gz")
printf '\x00\x00\x00\x00' | dd of="$work/kaputt.txt.gz" bs=1 seek=$((size - 8)) conv=notrunc status=none
cp "$work/kaputt.txt.gz" "$scratch/kaputt.gz"
click_control "$main_window" 102
wait_for 30 x_window_up "GZIP-Dateien dekomprimieren" || fail "the file dialog did not open"
sleep 0.5
type_into "GZIP-Dateien dekomprimieren" 'C:\work\kaputt.txt.gz' || fail "cannot type into the file dialog"
wait_for 60 window_up "$dialog" || fail "no message after the damaged file"
windows_matching "$dialog" | grep -qF 'konnte nicht dekomprimiert werden' || fail "the damaged file did not fail"
click_control "$dialog" 1
wait_for 15 window_gone "$dialog" || fail "the message stayed"
cmp -s "$work/kaputt.txt.gz" "$scratch/kaputt.gz" || fail "the damaged original was changed or moved"
[ ! -e "$trash/files/kaputt.txt.gz" ] || fail "the damaged original went to the trash"
pass "the trash: the original went there with its .trashinfo; a damaged file stayed"

# A drive without a Recycle Bin (a network share): the original stays, and the message says why.
cp "$scratch/text" "$share/bleibt.txt"
click_control "$main_window" 101
wait_for 30 x_window_up "Dateien komprimieren" || fail "the file dialog did not open"
sleep 0.5
type_into "Dateien komprimieren" 'N:\bleibt.txt' || fail "cannot type into the file dialog"
wait_for 60 window_up "$dialog" || fail "no message after compressing N:\bleibt.txt"
windows_matching "$dialog" | grep -qF 'Das Original bleibt: an seinem Ort gibt es keinen Papierkorb.' ||
    fail "the message does not say the original stays for want of a trash"
click_control "$dialog" 1
wait_for 15 window_gone "$dialog" || fail "the message stayed"
cmp -s "$share/bleibt.txt" "$scratch/text" || fail "the original on the share did not stay"
[ ! -e "$trash/files/bleibt.txt" ] || fail "the original on the share went to the trash"
gzip -dc "$share/bleibt.txt.gz" | cmp -s - "$scratch/text" || fail "bleibt.txt.gz is not intact"
pass "no Recycle Bin on a network share: the original stayed and the message says so"
quit_window

# --- English ------------------------------------------------------------------------------------

settings='"Settings" class=#32770'
start_window en
[ "$(main_text 108)" = "Settings (Ctrl+,)" ] || fail "the settings button is not named in English"
press_in_main ctrl+comma
wait_for 20 window_up "$settings" || fail "Ctrl+, did not open the English dialog"
for expected in '202 &Faster' '204 &Normal' '206 &Smaller' '208 Put the original into the &Recycle Bin' \
    '210 Work in the &background' '2 Cancel'; do
    setting "${expected%% *}" | grep -qF "\"${expected#* }\"" ||
        fail "the English dialog has no \"${expected#* }\" as control ${expected%% *}"
done
is_checked 204 && is_checked 208 || fail "the English dialog does not show the stored choices"
handle="$(window_handle "$settings")"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Settings$' | tail -n 1)" key Escape
wait_for 15 handle_gone "$handle" || fail "Esc did not close the English dialog"
quit_window
pass "English: the button's name and the dialog's texts"
desktop_log "all settings tests passed"
