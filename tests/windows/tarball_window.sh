#!/usr/bin/env bash
# Folders and tarballs in the real zwingel.exe window under Wine, on an X server of its own, as a
# person meets them: a folder dragged from an X11 program and dropped on the window becomes
# FOLDER.tar.gz, which GNU tar extracts to the same folder; a folder picked through the compress
# dialog's folder button does too; a .tar.gz named on the command line becomes its folder; the
# packing of a folder and the unpacking of a tarball stopped with Abbrechen while their hidden
# temporary is there leave nothing; the settings' tarball choice, switched off, is kept in
# HKCU\Software\Zwingel as "tarballfolder" and the next start then makes the .tar.
#
#   tarball_window.sh ZWINGEL_EXE WINDOW_TEXTS_EXE WINE_LOADER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zwingel="$(realpath "$1")"
texts_exe="$(realpath "$2")"
loader="$3"

export DESKTOP_NAME=tarball_window
# On one processor, like the other window tests (their RESOURCE_LOCK): the large folder below then
# lasts through the steps taken during it on any machine.
DESKTOP_CPUS="$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')"
export DESKTOP_CPUS
# shellcheck source=wine_desktop.sh
source "$here/wine_desktop.sh"
# Not on tmpfs: the many small files of the tarball below are files on a disk.
scratch="$(mktemp -d)"
desktop_start "$scratch" "$loader" "$texts_exe"

main_window='class=Zwingel\.MainWindow'
dialog='"Zwingel" class=#32770'
settings='"Einstellungen" class=#32770'
zw_pid=""
main_x=""

fail() {
    desktop_log "FAIL: $*"
    window_texts >&2 || true
    ls -laR "$(drive_c work)" 2>/dev/null | head -50 >&2 || true
    cat "$scratch"/*.log >&2 2>/dev/null || true
    exit 1
}
pass() { desktop_log "ok: $*"; }

start_window() {
    start_program "$1" "$zwingel" "${@:2}"
    zw_pid=$started_pid
    wait_for 60 window_up "$main_window" || fail "the window did not appear"
    wait_for 20 x_window_up Zwingel || fail "the window has no X window"
    main_x="$(x_window Zwingel)"
}
quit_window() {
    click_control "$main_window" 103 || fail "cannot click Beenden"
    wait_for 20 window_gone "$main_window" || fail "the window stayed after Beenden"
    wait "$zw_pid" || fail "zwingel.exe ended with a failure status"
}
main_control() { windows_matching "$main_window" | grep -E "^  [^ ]+ id=$1 "; }
main_text() { main_control "$1" | sed -E 's/^[^"]*"(.*)"[^"]*$/\1/'; }
cancel_enabled() { main_control 2 | grep -q ' enabled=1 '; }
dialog_texts() {
    wait_for 60 window_up "$dialog" || fail "no question or message appeared"
    windows_matching "$dialog" | sed -E 's/\\\\n( {4})?/\\/g; s/\\n( {4})?/ /g'
}
expect_dialog() {
    local shown text
    shown="$(dialog_texts)"
    for text in "$@"; do
        grep -qF -- "$text" <<<"$shown" || {
            printf '%s\n' "$shown" >&2
            fail "the dialog does not say: $text"
        }
    done
}
# answer BUTTON_ID: a click on that button of the message; it must go away.
answer() {
    local handle
    handle="$(window_handle "$dialog")"
    has_button() { [ -n "$(control_centre "$dialog" "$1")" ]; }
    wait_for 10 has_button "$1" || fail "no button $1 in the dialog"
    click_control "$dialog" "$1" || fail "no button $1 in the dialog"
    wait_for 15 handle_gone "$handle" || fail "the dialog stayed up after button $1"
    sleep 0.5
}
# only_files FOLDER NAME...: the folder holds exactly these entries (hidden ones too).
only_files() {
    local folder="$1"
    shift
    local expected actual
    expected="$(printf '%s\n' "$@" | LC_ALL=C sort)"
    actual="$(cd "$folder" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort)"
    [ "$expected" = "$actual" ] || {
        printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$actual" >&2
        fail "unexpected entries in $folder"
    }
}
# A hidden temporary of Zwingel's in FOLDER: the work is visibly under way.
temporary_in() { find "$1" -mindepth 1 -maxdepth 1 -name '.*.tmp' | grep -q .; }
stored() { "$loader" reg query 'HKCU\Software\Zwingel' /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { print $3 }'; }

work="$(drive_c work)"
mkdir -p "$work"
# A small folder with what a folder holds: names with umlauts, a subfolder, an empty folder, a
# read-only file, times.
make_fotos() {
    mkdir -p "$1/2024" "$1/leer"
    head -c 200000 /dev/urandom >"$1/2024/IMG_0412.jpg"
    seq 1 5000 >"$1/Grüße.txt"
    echo "nur lesen" >"$1/nur lesen.txt"
    chmod 0444 "$1/nur lesen.txt"
    find "$1" -depth -exec touch -d @1700000000 {} +
}
# extracts_to ARCHIVE FOLDER: GNU tar extracts the archive to the same folder, times included.
extracts_to() {
    local out="$scratch/extracted"
    rm -rf "$out"
    mkdir "$out"
    tar -xzf "$1" -C "$out" || fail "GNU tar cannot extract $(basename "$1")"
    diff -r "$2" "$out/$(basename "$2")" >/dev/null || fail "$(basename "$1") holds another folder"
    listing() { (cd "$1" && find . -printf '%P %T@ %m\n' | LC_ALL=C sort); }
    [ "$(listing "$2")" = "$(listing "$out/$(basename "$2")")" ] ||
        fail "times or modes differ in $(basename "$1"): $(diff <(listing "$2") <(listing "$out/$(basename "$2")") | head -4)"
}

# --- a folder dropped on the window --------------------------------------------------------
make_fotos "$work/Fotos"
read -ra qt_flags <<<"$(pkg-config --cflags --libs Qt6Widgets)"
c++ -std=c++17 -O1 -fPIC "$here/drag_source.cpp" -o "$scratch/drag_source" "${qt_flags[@]}" ||
    fail "cannot build the drag source"
mkdir -m 700 "$scratch/runtime"
start_window de
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch/runtime" "$scratch/drag_source" "$work/Fotos" \
    >"$scratch/drag.out" 2>"$scratch/drag.err" &
drag_pid=$!
wait_for 20 x_window_up "drag source" || fail "the drag source did not appear"
target="$(control_centre "$main_window" 105)"
xdotool mousemove --window "$(x_window "drag source")" 50 30 mousedown 1
for step in 200 400; do
    xdotool mousemove $step $step
    sleep 0.1
done
# shellcheck disable=SC2086
xdotool mousemove $target
sleep 0.3
xdotool mousemove_relative 5 0
sleep 0.3
xdotool mouseup 1
wait "$drag_pid" || true
grep -qx dropped "$scratch/drag.out" || fail "the window did not take the drop ($(cat "$scratch/drag.out"))"
expect_dialog 'C:\work\Fotos'
answer 1
only_files "$work" Fotos Fotos.tar.gz
extracts_to "$work/Fotos.tar.gz" "$work/Fotos"
pass "a folder dropped on the window: Fotos.tar.gz, which GNU tar extracts to the same folder"

# --- a folder picked through the compress dialog's folder button ---------------------------
rm "$work/Fotos.tar.gz"
click_control "$main_window" 101 || fail "cannot click Komprimieren"
wait_for 30 x_window_up "Dateien komprimieren" || fail "the compress dialog did not open"
sleep 0.5
folder_button() { windows_matching '"Dateien komprimieren"' | grep -E '^  Button .*"Ordner &komprimieren…"'; }
wait_for 10 folder_button || fail "the compress dialog has no folder button"
click_control '"Dateien komprimieren"' "$(folder_button | sed -E 's/^  Button id=([0-9]+) .*/\1/')" ||
    fail "cannot click the folder button"
folder_dialog_up() { windows_matching '"Dateien komprimieren"' | grep -qE '^  Button id=1 .*"Ordner komprimieren"'; }
wait_for 30 folder_dialog_up || fail "the folder dialog did not open"
sleep 0.5
type_into "Dateien komprimieren" 'C:\work\Fotos' || fail "cannot type into the folder dialog"
expect_dialog 'C:\work\Fotos'
answer 1
only_files "$work" Fotos Fotos.tar.gz
extracts_to "$work/Fotos.tar.gz" "$work/Fotos"
quit_window
pass "a folder picked through the compress dialog's folder button: Fotos.tar.gz"

# --- a .tar.gz on the command line -----------------------------------------------------------
mkdir -p "$work/tb" "$scratch/src"
make_fotos "$scratch/src/Projekt"
tar -C "$scratch/src" -czf "$work/tb/Projekt.tar.gz" Projekt
start_window de 'C:\work\tb\Projekt.tar.gz'
expect_dialog 'C:\work\tb\Projekt.tar.gz'
answer 1
wait_for 20 window_gone "$main_window" || fail "the window stayed after its files"
wait "$zw_pid" || fail "zwingel.exe with a tarball ended with a failure status"
only_files "$work/tb" Projekt Projekt.tar.gz
diff -r "$scratch/src/Projekt" "$work/tb/Projekt" >/dev/null || fail "the tarball's folder differs"
[ "$(stat -c %Y "$work/tb/Projekt/Grüße.txt")" = 1700000000 ] || fail "a file's time was not set"
[ -w "$work/tb/Projekt/nur lesen.txt" ] && [ "$(id -u)" -ne 0 ] && fail "the read-only file became writable"
[ "$(stat -c %a "$work/tb/Projekt/nur lesen.txt")" = 444 ] || fail "the read-only file is writable"
rm -rf "$work/tb/Projekt"
pass "a .tar.gz on the command line: its folder beside it"

# --- Abbrechen while a folder is packed and while a tarball is unpacked ----------------------
# A folder that outlasts the steps on one processor: 64 GB of zeros in a sparse file.
mkdir -p "$work/gross/Daten"
truncate -s 64G "$work/gross/Daten/null.bin"
# A tarball of many small files, which take their time to be made.
python3 - "$work/viele/Viele.tar.gz" <<'PY'
import gzip, io, os, sys, tarfile
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
raw = io.BytesIO()
with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
    for i in range(40000):
        entry = tarfile.TarInfo("Viele/%03d/%05d.txt" % (i // 500, i))
        entry.size = 6
        archive.addfile(entry, io.BytesIO(b"%05d\n" % i))
with open(sys.argv[1], "wb") as out:
    out.write(gzip.compress(raw.getvalue(), 6))
PY
start_window de
for what in pack unpack; do
    if [ "$what" = pack ]; then
        folder="$work/gross"
        entries=(Daten)
        # The folder handed over as a second launch hands it, as Explorer's verb does.
        "$loader" "$zwingel" 'C:\work\gross\Daten' >/dev/null 2>&1 &
    else
        folder="$work/viele"
        entries=(Viele.tar.gz)
        "$loader" "$zwingel" 'C:\work\viele\Viele.tar.gz' >/dev/null 2>&1 &
    fi
    wait_for 60 temporary_in "$folder" || fail "$what: no hidden temporary appeared"
    cancel_enabled || fail "$what: the work ended before Abbrechen"
    click_control "$main_window" 2
    expect_dialog 'abgebrochen' 'Es wurde nichts zurückgelassen.'
    answer 1
    only_files "$folder" "${entries[@]}"
    pass "Abbrechen while the $what ran (its hidden temporary there): nothing left"
done
quit_window
rm -rf "$work/gross" "$work/viele"

# --- the tarball choice off: kept, and the next start makes the .tar -------------------------
start_window de
xdotool windowfocus --sync "$main_x" key ctrl+comma
wait_for 20 window_up "$settings" || fail "Ctrl+, did not open the settings dialog"
sleep 0.5
setting() { windows_matching "$settings" | grep -E "^  [^ ]+ id=$1 "; }
is_checked() { setting "$1" | grep -qE ' checked( focus)?$'; }
is_checked 212 || fail "the tarball choice is not on at first"
click_control "$settings" 212 || fail "no tarball choice in the settings dialog"
is_off() { ! is_checked 212; }
wait_for 5 is_off || fail "the tarball choice stayed on after a click"
handle="$(window_handle "$settings")"
click_control "$settings" 1 || fail "no OK in the settings dialog"
wait_for 15 handle_gone "$handle" || fail "the settings dialog stayed after OK"
[ "$(stored tarballfolder)" = false ] || fail "tarballfolder is \"$(stored tarballfolder)\" in the registry"
quit_window
start_window de 'C:\work\tb\Projekt.tar.gz'
expect_dialog 'C:\work\tb\Projekt.tar.gz'
answer 1
wait "$zw_pid" || fail "zwingel.exe ended with a failure status"
only_files "$work/tb" Projekt.tar Projekt.tar.gz
gzip -dc "$work/tb/Projekt.tar.gz" | cmp -s - "$work/tb/Projekt.tar" || fail "Projekt.tar is not the tar inside"
pass "the tarball choice off, kept as tarballfolder=false: the next start makes Projekt.tar"

echo "tarball_window: all good"
