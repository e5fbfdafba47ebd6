#!/usr/bin/env bash
# The real zwingel.exe window under Wine, on an X server of its own (Xvfb), driven as a person
# would with xdotool: clicks on its buttons, a path typed into the Windows file dialog and Enter,
# the question about an existing file answered each way, Abbrechen and Esc during a large file,
# Beenden during a large file (the quit question both ways), a file on the command line, two files
# dragged from an X11 program and dropped on the window, a damaged gzip file; in German and, for
# the texts, in English. Every result is checked on disk, and every message by its text
# (window_texts.exe reads it through Windows). While a large file runs: the percentage in the
# title, the speed and time left, a long path shortened with the file's name kept. A long summary
# in its box (twelve lines and more, closed by Enter and by Esc), the window used with the
# keyboard alone, and every control's name as a screen reader gets it (MSAA).
#
#   window.sh ZWINGEL_EXE WINDOW_TEXTS_EXE WINE_LOADER
#
# Needs Xvfb, xdotool, xkbcomp, localedef with Debian's locale sources, and Qt 6 Widgets with a
# C++ compiler for the drag source (all installed by scripts/install-windows-deps.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zwingel="$(realpath "$1")"
texts_exe="$(realpath "$2")"
loader="$3"

export DESKTOP_NAME=window
# zwingel.exe runs on one processor, and so on one compression thread: then the large file below
# lasts through the steps taken during it on any machine, however many cores it has.
DESKTOP_CPUS="$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')"
export DESKTOP_CPUS
# shellcheck source=wine_desktop.sh
source "$here/wine_desktop.sh"

# On tmpfs where there is one: the large file is written and read there.
scratch="$(mktemp -d -p /dev/shm zwingel-window.XXXXXX 2>/dev/null || mktemp -d)"
desktop_start "$scratch" "$loader" "$texts_exe"

# By its class: while work runs its title carries the percentage.
main_window='class=Zwingel\.MainWindow'
dialog='"Zwingel" class=#32770'  # the question and every message
zw_pid=""
main_x=""

fail() {
    desktop_log "FAIL: $*"
    desktop_log "windows now up:"
    window_texts >&2 || true
    desktop_log "files in C:\\work:"
    ls -la "$(drive_c work)" >&2 || true
    cat "$scratch"/*.log >&2 2>/dev/null || true
    exit 1
}
pass() { desktop_log "ok: $*"; }

# --- what a person does -----------------------------------------------------------------------

# start_window LANGUAGE [FILE...]: starts zwingel.exe and waits for its window.
start_window() {
    start_program "$1" "$zwingel" "${@:2}"
    zw_pid=$started_pid
    # shellcheck disable=SC2015
    wait_for 60 window_up "$main_window" || fail "the window did not appear"
    # Wine maps the X window a moment after Windows shows the window.
    wait_for 20 x_window_up Zwingel || fail "the window has no X window"
    main_x="$(x_window Zwingel)"
}

# choose BUTTON_ID DIALOG_TITLE WINDOWS_PATH: a click on the button, the path typed into the file
# dialog, Enter.
choose() {
    click_control "$main_window" "$1" || fail "cannot click button $1"
    wait_for 30 x_window_up "$2" || fail "the file dialog \"$2\" did not open"
    # The dialog puts the focus into its name field once it is shown.
    sleep 0.5
    type_into "$2" "$3" || fail "cannot type into the file dialog"
    wait_for 20 window_gone "\"$2\" class=#32770" || fail "the file dialog did not take \"$3\""
}

# The texts of the question or message that is up, waiting for it. The box breaks its lines
# itself, at spaces and after a folder's separator (a list's further lines indented): here they
# are joined again, so that a sentence is matched whole.
dialog_texts() {
    wait_for 60 window_up "$dialog" || fail "no question or message appeared"
    windows_matching "$dialog" | sed -E 's/\\\\n( {4})?/\\/g; s/\\n( {4})?/ /g'
}

# box_layout WHAT [NAME...]: the box that is up is centred over the window; each push button is
# wider than its caption by a margin on both sides (at the DPI), all in one row; the tick box
# holds its text; each NAME is on one line in the box (a path may break after a separator).
box_layout() {
    local what="$1"
    shift
    { windows_matching "$main_window" | head -n 1; windows_matching "$dialog"; } |
        python3 -c '
import re, sys
names = sys.argv[1:]
lines = sys.stdin.read().splitlines()
frames = [l for l in lines if l.startswith("window ")]
def frame(line):
    x, y, w, h = map(int, re.search(r" frame=(-?\d+),(-?\d+),(\d+),(\d+)", line).groups())
    return x, y, w, h
main, box = frame(frames[0]), frame(frames[1])
dpi = int(re.search(r" dpi=(\d+)", frames[1]).group(1))
problems = []
for i in (0, 1):
    if abs((main[i] + main[i + 2] / 2) - (box[i] + box[i + 2] / 2)) > 2:
        problems.append("not centred over the window: window %s, box %s" % (main, box))
        break
tops = set()
pad = 5 * dpi // 96
for line in lines:
    m = re.match(r"  Button id=(\d+) .* rect=(-?\d+),(-?\d+),(\d+),(\d+) .* caption=(\d+)", line)
    if not m:
        continue
    ident, x, y, w, h, caption = map(int, m.groups())
    if ident == 32:
        if w < caption + 12 * dpi // 96:
            problems.append("tick box narrower than its text: " + line)
        continue
    tops.add(y)
    if w < caption + 2 * pad:
        problems.append("button %d not wider than its caption by %d px each side: %s" % (ident, pad, line))
if len(tops) > 1:
    problems.append("the buttons are not in one row: tops %s" % sorted(tops))
shown = "\n".join(l for l in lines if l.startswith("  Static "))
for name in names:
    joined = shown.replace("\\\\n    ", "\\").replace("\\\\n", "\\")
    if name not in joined:
        problems.append("not whole on a line: " + name)
if problems:
    print("\n".join(problems + lines))
    sys.exit(1)
' "$@" >"$scratch/layout" || fail "$what: $(cat "$scratch/layout")"
}

# expect_dialog TEXT...: a question or message is up and shows every TEXT.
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

# The X window of the dialog that is up (the main window has the same title).
dialog_x() {
    xdotool search --onlyvisible --name '^Zwingel$' 2>/dev/null | grep -vx "$main_x" | tail -n 1
}
x_window_hidden() { ! xdotool search --onlyvisible --name '^Zwingel$' 2>/dev/null | grep -qx "$1"; }

# dialog_closed HANDLE X_WINDOW WHAT: the dialog has gone, for Windows and for the X server. Wine
# hides a window for Windows a moment before its X window goes; a click in that moment lands on
# the dialog's X window and is lost (seen with the quit question over Beenden).
dialog_closed() {
    wait_for 15 handle_gone "$1" || fail "the dialog stayed up after $3"
    wait_for 15 x_window_hidden "$2" || fail "the dialog's X window stayed up after $3"
}

# answer BUTTON_ID: a click on that button of the question or message; it must go away.
answer() {
    local handle window
    handle="$(window_handle "$dialog")"
    window="$(dialog_x)"
    # A task dialog may be listed a moment before its buttons.
    has_button() { [ -n "$(control_centre "$dialog" "$1")" ]; }
    wait_for 10 has_button "$1" || fail "no button $1 in the dialog"
    click_control "$dialog" "$1" || fail "no button $1 in the dialog"
    dialog_closed "$handle" "$window" "button $1"
}

# press KEY: a key pressed in the dialog that is up.
press_in_dialog() {
    local window handle
    window="$(dialog_x)"
    handle="$(window_handle "$dialog")"
    [ -n "$window" ] || fail "no dialog window to press $1 in"
    xdotool windowfocus --sync "$window" key "$1"
    dialog_closed "$handle" "$window" "$1"
}

# The text of control ID in the main window, and whether it is enabled.
main_control() { windows_matching "$main_window" | grep -E "^  [^ ]+ id=$1 "; }
main_text() { main_control "$1" | sed -E 's/^[^"]*"(.*)"[^"]*$/\1/'; }
cancel_enabled() { main_control 2 | grep -q ' enabled=1 '; }
main_title() { windows_matching "$main_window" | sed -nE '1s/^window [^ ]+ "(.*)" class=.*/\1/p'; }
focused() { main_control "$1" | grep -q ' focus$'; }
# press_in_main KEY: a key pressed in the main window, as a person at the keyboard would.
press_in_main() { xdotool windowfocus --sync "$main_x" key "$1"; }
# The names a screen reader gets for the controls of the windows matching PATTERN.
accessible_names() {
    "$desktop_loader" "$desktop_texts_exe" --accessible 2>/dev/null | tr -d '\r' |
        awk -v pattern="$1" '/^window / { keep = ($0 ~ pattern) } keep { print }'
}

quit_window() {
    click_control "$main_window" 103 || fail "cannot click Beenden"
    wait_for 20 window_gone "$main_window" || fail "the window stayed after Beenden"
    local status=0
    wait "$zw_pid" || status=$?
    [ "$status" -eq 0 ] || fail "zwingel.exe ended with status $status"
}

# --- what is checked on disk ------------------------------------------------------------------

work="$(drive_c work)"
mkdir -p "$work"
# round_trip GZ SOURCE: GZ is a gzip file that decompresses to SOURCE.
round_trip() {
    [ -f "$1" ] || fail "$(basename "$1") is missing"
    gzip -t "$1" 2>/dev/null || fail "$(basename "$1") is no intact gzip file"
    gzip -dc "$1" | cmp -s - "$2" || fail "$(basename "$1") does not decompress to $(basename "$2")"
}
# only_files FOLDER NAME...: the folder holds exactly these files.
only_files() {
    local folder="$1"
    shift
    local expected actual
    expected="$(printf '%s\n' "$@" | LC_ALL=C sort)"
    actual="$(cd "$folder" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)"
    [ "$expected" = "$actual" ] || {
        printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$actual" >&2
        fail "unexpected files in $folder"
    }
}
text_file() {  # text_file PATH LINES TAG: a text file of that many lines
    seq 1 "$2" | sed "s/^/$3 Zeile /" >"$1"
}

# Two files whose gzip files are there, named on the command line, hyphens and spaces in their
# names and a long folder: the question for each with the tick box for the further file, kept
# both, and the summary, each box centred, its buttons sized to their captions in one row, and
# no name broken inside.
named_pair() {
    local folder="$work/Ablage 2026-Januar mit einem recht langen Namen"
    local windows_folder='C:\work\Ablage 2026-Januar mit einem recht langen Namen'
    mkdir -p "$folder"
    text_file "$folder/schon-da.txt" 3000 eins
    text_file "$folder/proj-1.2.tar" 3000 zwei
    gzip -kf "$folder/schon-da.txt" "$folder/proj-1.2.tar"
    # Started with files, the question comes with the window: its X window is not told from the
    # window's, so the boxes are answered by their handles alone.
    click_box() {
        local handle
        handle="$(window_handle "$dialog")"
        click_control "$dialog" "$1" || fail "no button $1 in the box"
        wait_for 15 handle_gone "$handle" || fail "the box stayed up after button $1"
    }
    start_window de "$windows_folder\schon-da.txt" "$windows_folder\proj-1.2.tar"
    expect_dialog 'Für alle &weiteren Dateien' 'schon-da.txt (1).gz'
    box_layout "the question with its tick box at $1" "$windows_folder\schon-da.txt.gz" \
        'schon-da.txt (1).gz'
    click_box 1002
    expect_dialog 'proj-1.2.tar (1).gz'
    box_layout "the second question at $1" "$windows_folder\proj-1.2.tar.gz" 'proj-1.2.tar (1).gz'
    click_box 1002
    expect_dialog '2 von 2 Dateien erledigt.'
    box_layout "the summary at $1" 'schon-da.txt (1).gz' 'proj-1.2.tar (1).gz' "$windows_folder"
    click_box 1
    wait_for 20 window_gone "$main_window" || fail "the window stayed after the summary"
    wait "$zw_pid" || fail "zwingel.exe with two named files ended with a failure status"
    rm -rf "$folder"
    pass "$1: the question with its tick box and the summary centred, buttons sized, names whole"
}

# --- German -----------------------------------------------------------------------------------

start_window de
shown="$(windows_matching "$main_window")"
dpi="$(sed -nE '1s/.* dpi=([0-9]+).*/\1/p' <<<"$shown")"
expected_size="$(((531 * dpi + 48) / 96))x$(((148 * dpi + 48) / 96))"
grep -q " client=$expected_size " <<<"$shown" ||
    fail "the window is not 531x148 at 96 DPI scaled to $dpi DPI: $(head -n 1 <<<"$shown")"
for expected in '101 &Neue GZIP-Datei' '102 GZIP-Datei ö&ffnen' '103 B&eenden' '2 &Abbrechen'; do
    [ "$(main_text "${expected%% *}")" = "${expected#* }" ] ||
        fail "button ${expected%% *} is not captioned \"${expected#* }\""
done
cancel_enabled && fail "Abbrechen is enabled while nothing runs"
pass "the window: 531x148 scaled to $dpi DPI, German captions, Abbrechen disabled"

# Neue GZIP-Datei, a name with ü typed into the dialog, Enter.
source_file="$work/grün.txt"
text_file "$source_file" 20000 eins
choose 101 "Dateien komprimieren" 'C:\work\grün.txt'
expect_dialog 'Datei C:\work\grün.txt erfolgreich komprimiert.'
answer 1
round_trip "$work/grün.txt.gz" "$source_file"
only_files "$work" grün.txt grün.txt.gz
case "$(main_text 105)" in
  "Fertig: 1 Datei in "*" s") ;;
  *) fail "the status line does not say Fertig: 1 Datei in … s" ;;
esac
pass "compressed a file chosen in the dialog; the message was shown and dismissed"

# The same file again: the question, answered each way.
text_file "$source_file" 21000 zwei
choose 101 "Dateien komprimieren" 'C:\work\grün.txt'
expect_dialog 'Die Datei C:\work\grün.txt.gz gibt es schon.' '&Ersetzen' '&Beide behalten' \
    'Abbrechen'
box_layout "the question" 'C:\work\grün.txt.gz'
answer 1001  # Ersetzen
expect_dialog 'Datei C:\work\grün.txt erfolgreich komprimiert.'
answer 1
round_trip "$work/grün.txt.gz" "$source_file"
only_files "$work" grün.txt grün.txt.gz
pass "Ersetzen: the gzip file was replaced"

cp "$work/grün.txt.gz" "$scratch/before.gz"
text_file "$source_file" 22000 drei
choose 101 "Dateien komprimieren" 'C:\work\grün.txt'
shown="$(dialog_texts)"
free_name="$(sed -nE 's/.*„Beide behalten“ speichert die neue Datei als (.+)\."$/\1/p' <<<"$shown")"
[ -n "$free_name" ] || fail "the question names no free name: $shown"
# Enter takes the default answer, which must be the one that loses nothing.
press_in_dialog Return
expect_dialog 'Datei C:\work\grün.txt erfolgreich komprimiert.' \
    "Die neue Datei heißt C:\\work\\$free_name; die vorhandene ist unverändert."
answer 1
round_trip "$work/$free_name" "$source_file"
cmp -s "$work/grün.txt.gz" "$scratch/before.gz" || fail "Beide behalten changed the old file"
only_files "$work" grün.txt grün.txt.gz "$free_name"
pass "Beide behalten (Enter): the new file is $free_name, the old one untouched"

(cd "$work" && md5sum -- *) >"$scratch/sums"
text_file "$source_file" 23000 vier
choose 101 "Dateien komprimieren" 'C:\work\grün.txt'
expect_dialog 'Die Datei C:\work\grün.txt.gz gibt es schon.'
answer 2  # Abbrechen
expect_dialog 'Datei C:\work\grün.txt wurde nicht komprimiert: C:\work\grün.txt.gz gibt es schon und bleibt, wie sie ist.'
box_layout "the message after Abbrechen" 'C:\work\grün.txt.gz'
answer 1
(cd "$work" && md5sum -- *) | grep -v ' grün.txt$' | cmp -s - <(grep -v ' grün.txt$' "$scratch/sums") ||
    fail "Abbrechen in the question changed a gzip file"
only_files "$work" grün.txt grün.txt.gz "$free_name"
pass "Abbrechen in the question: nothing changed, reported as not compressed"

# A large file, stopped half-way: by a click on Abbrechen, then by Esc. 64 GB of zeros as a sparse
# file (no room taken): its compression on one processor outlasts the quit question's steps below
# on any machine (about a minute here).
mkdir "$work/gross"
truncate -s 64G "$work/gross/gross.bin"
for how in click Esc; do
    choose 101 "Dateien komprimieren" 'C:\work\gross\gross.bin'
    wait_for 30 cancel_enabled || fail "the compression of the large file did not start"
    if [ "$how" = click ]; then
        click_control "$main_window" 2
    else
        xdotool windowfocus --sync "$main_x" key Escape
    fi
    # A cancel is the user's decision: said as what happened, not as a failure.
    expect_dialog 'Das Komprimieren von C:\work\gross\gross.bin wurde abgebrochen. Es wurde nichts zurückgelassen.'
    only_files "$work/gross" gross.bin
    answer 1
    only_files "$work/gross" gross.bin
    case "$(main_text 105)" in
      "Fertig: 0 von 1 Datei, 1 abgebrochen, in "*" s") ;;
      *) fail "the status line does not say the file was cancelled: \"$(main_text 105)\"" ;;
    esac
    pass "Abbrechen by $how during a 64 GB file: nothing left behind"
done

# The same file under a long path, all by the keyboard: Alt+N, the path, Enter; while it runs
# the title shows the percentage, the speed and time left appear, the status line keeps the
# file's name and loses the middle of the path; Esc stops it.
long_folder='Ein recht langer Ordnername fuer die Fotos des Sommers\Noch ein Ordner mit einem langen Namen'
mkdir -p "$work/${long_folder//\\//}"
ln "$work/gross/gross.bin" "$work/${long_folder//\\//}/gross.bin"
press_in_main alt+n
wait_for 30 x_window_up "Dateien komprimieren" || fail "Alt+N did not open the file dialog"
sleep 0.5
type_into "Dateien komprimieren" "C:\\work\\$long_folder\\gross.bin" || fail "cannot type into the file dialog"
wait_for 30 cancel_enabled || fail "the compression of the large file under a long path did not start"
title_has_percent() { [[ "$(main_title)" =~ ^[0-9]+\ %\ –\ Zwingel$ ]]; }
wait_for 20 title_has_percent || fail "the title shows no percentage while the file runs: $(main_title)"
speed_shown() { [[ "$(main_text 106)" =~ ^[0-9][0-9,.]*\ MB/s,\ noch\ etwa\ [0-9] ]]; }
wait_for 20 speed_shown || fail "no speed and time left while the file runs: \"$(main_text 106)\""
status="$(main_text 105)"
case "$status" in
  "Datei "*"…"*"\gross.bin wird komprimiert.") ;;
  *) fail "the status line does not keep the name and shorten the path: \"$status\"" ;;
esac
grep -qF "$long_folder" <<<"$status" && fail "the long path was not shortened: \"$status\""
pass "running: title \"$(main_title)\", \"$(main_text 106)\", status \"$status\""
press_in_main Escape
expect_dialog 'Das Komprimieren von ' 'wurde abgebrochen. Es wurde nichts zurückgelassen.'
press_in_dialog Return
[ "$(main_title)" = Zwingel ] || fail "the title is not Zwingel again after the work: $(main_title)"
[ -z "$(main_text 106)" ] || fail "the speed stays after the work: $(main_text 106)"
only_files "$work/${long_folder//\\//}" gross.bin
rm -rf "$work/Ein recht langer Ordnername fuer die Fotos des Sommers"
pass "Esc stopped it; the title is Zwingel again, the speed gone, nothing left"

# A damaged gzip file: its checksum is wrong.
text_file "$work/kaputt.txt" 5000 kaputt
gzip -9 "$work/kaputt.txt"
size=$(stat -c %s "$work/kaputt.txt.gz")
printf '\x00\x00\x00\x00' | dd of="$work/kaputt.txt.gz" bs=1 seek=$((size - 8)) conv=notrunc status=none
cp "$work/kaputt.txt.gz" "$scratch/kaputt.gz"
choose 102 "GZIP-Dateien dekomprimieren" 'C:\work\kaputt.txt.gz'
expect_dialog 'Datei C:\work\kaputt.txt.gz konnte nicht dekomprimiert werden.' \
    'Die Daten sind beschädigt: die Prüfsumme (CRC-32) stimmt nicht.'
answer 1
cmp -s "$work/kaputt.txt.gz" "$scratch/kaputt.gz" || fail "the damaged gzip file was changed"
[ ! -e "$work/kaputt.txt" ] || fail "a damaged file was decompressed under its own name"
pass "a damaged gzip file: the failure message with its reason"
rm -f "$work"/kaputt*

# Two files dragged from an X11 program and dropped on the window: each gets the command its name
# asks for (a plain file is compressed, a gzip file decompressed), one summary for both.
read -ra qt_flags <<<"$(pkg-config --cflags --libs Qt6Widgets)"
c++ -std=c++17 -O1 -fPIC "$here/drag_source.cpp" -o "$scratch/drag_source" "${qt_flags[@]}" ||
    fail "cannot build the drag source"
text_file "$work/gezogen.txt" 3000 gezogen
text_file "$scratch/gepackt.txt" 2000 gepackt
gzip -n -c "$scratch/gepackt.txt" >"$work/gepackt ü.txt.gz"
mkdir -m 700 "$scratch/runtime"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch/runtime" "$scratch/drag_source" "$work/gezogen.txt" \
    "$work/gepackt ü.txt.gz" >"$scratch/drag.out" 2>"$scratch/drag.err" &
drag_pid=$!
wait_for 20 x_window_up "drag source" || fail "the drag source did not appear"
target="$(control_centre "$main_window" 105)"
xdotool mousemove --window "$(x_window "drag source")" 50 30 mousedown 1
# The way a hand moves: over the screen, onto the window, a moment of rest, release.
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
expect_dialog '2 von 2 Dateien erledigt.' 'Komprimiert: 1' 'Dekomprimiert: 1'
answer 1
round_trip "$work/gezogen.txt.gz" "$work/gezogen.txt"
cmp -s "$work/gepackt ü.txt" "$scratch/gepackt.txt" || fail "the dropped gzip file was not decompressed"
pass "two files dropped on the window: one compressed, one decompressed, one summary"

# Every control has a name a screen reader can say: the buttons their captions, the bar its own.
names="$(accessible_names "$main_window")"
for expected in '101 "Neue GZIP-Datei"' '102 "GZIP-Datei öffnen"' '103 "Beenden"' '2 "Abbrechen"' \
    '104 "Fortschritt"' '105 "Fertig: 2 Dateien in ' '108 "Einstellungen \(Strg\+,\)"'; do
    grep -qE "^  [^ ]+ id=${expected%% *} .* \"${expected#*\"}" <<<"$names" || {
        printf '%s\n' "$names" >&2
        fail "control ${expected%% *} has no accessible name ${expected#* }"
    }
done
pass "MSAA names every control (buttons, Fortschritt, the status line, the settings button)"

# The keyboard alone: Tab goes round the buttons, the settings button among them (Abbrechen is
# skipped while disabled), Space
# presses the one with the focus, Esc closes a file dialog, Alt+F opens the other, and the focus
# comes back where it was.
focused_id() { windows_matching "$main_window" | sed -nE 's/^  [^ ]+ id=([0-9]+) .* focus$/\1/p'; }
start_id="$(focused_id)"
seen=""
for _ in 1 2 3 4; do
    press_in_main Tab
    sleep 0.3
    seen="$seen $(focused_id)"
done
[ "$(tr ' ' '\n' <<<"$seen" | grep . | sort | tr '\n' ' ')" = "101 102 103 108 " ] &&
    [ "${seen##* }" = "$start_id" ] ||
    fail "four Tabs from control $start_id went to$seen, not round the four buttons"
for _ in 1 2 3 4; do
    focused 102 && break
    press_in_main Tab
    sleep 0.3
done
focused 102 || fail "Tab did not reach GZIP-Datei öffnen"
press_in_main space
wait_for 30 x_window_up "GZIP-Dateien dekomprimieren" || fail "Space did not press GZIP-Datei öffnen"
sleep 0.5
xdotool windowfocus --sync "$(x_window "GZIP-Dateien dekomprimieren")" key Escape
wait_for 20 window_gone '"GZIP-Dateien dekomprimieren" class=#32770' || fail "Esc did not close the file dialog"
wait_for 5 focused 102 || fail "the focus did not come back to GZIP-Datei öffnen"
press_in_main alt+f
wait_for 30 x_window_up "GZIP-Dateien dekomprimieren" || fail "Alt+F did not open the file dialog"
sleep 0.5
xdotool windowfocus --sync "$(x_window "GZIP-Dateien dekomprimieren")" key Escape
wait_for 20 window_gone '"GZIP-Dateien dekomprimieren" class=#32770' || fail "Esc did not close the file dialog"
pass "keyboard: Tab round the buttons, Space, Alt+F, Esc in the file dialog, the focus kept"

press_in_main alt+e
wait_for 20 window_gone "$main_window" || fail "Alt+E did not close the window"
wait "$zw_pid" || fail "zwingel.exe ended with a failure status after Alt+E"
pass "Alt+E (Beenden) closed the window"

named_pair "96 DPI"

# A long summary: fourteen files that are no gzip files, named on the command line. Its list
# shows at least twelve lines at once, a larger box shows more, and Enter closes it, from the
# list that has the focus; then the same with Esc.
mkdir "$work/liste"
list_files=()
for i in $(seq -w 1 14); do
    printf 'kein gzip %s\n' "$i" >"$work/liste/datei-$i.gz"
    list_files+=("C:\work\liste\datei-$i.gz")
done
summary_list() { windows_matching "$dialog" | grep -E '^  Edit id=22 '; }
for key in Return Escape; do
    start_window de "${list_files[@]}"
    expect_dialog '0 von 14 Dateien erledigt.' 'Fehlgeschlagen: 14' 'datei-01.gz' 'datei-14.gz'
    list="$(summary_list)"
    lines="$(sed -nE 's/.* lines=([0-9]+) visible=([0-9]+).*/\1/p' <<<"$list")"
    visible="$(sed -nE 's/.* lines=([0-9]+) visible=([0-9]+).*/\2/p' <<<"$list")"
    # One entry a file, each beginning a line; no line wider than the list: the control would
    # break it itself, at any space (or it would hide behind a scroll bar).
    entries="$(grep -oE '("|\\n)datei-[0-9]+\.gz \(in ' <<<"$list" | wc -l)"
    [ "$entries" = 14 ] || fail "the summary's list does not hold 14 entries: $list"
    [ "$lines" -ge 14 ] || fail "the summary's list holds $lines lines, fewer than its entries"
    fits() { summary_list | grep -qE ' own_breaks=0( |$)'; }
    fits || fail "a line of the summary's list is wider than the list: $list"
    [ "${visible:-0}" -ge 12 ] || fail "the summary's list shows $visible lines at once, fewer than 12"
    grep -q ' focus$' <<<"$list" || fail "the summary's list does not have the focus"
    if [ "$key" = Return ]; then
        # Its frame can be dragged; made larger, the list grows with the box.
        windows_matching "$dialog" | grep -q '^window .* sizable$' ||
            fail "the summary's box cannot be made larger"
        "$desktop_loader" "$desktop_texts_exe" --resize "$(window_handle "$dialog")" 800 700 ||
            fail "cannot make the summary's box larger"
        grown() {
            local now
            now="$(summary_list | sed -nE 's/.* visible=([0-9]+).*/\1/p')"
            [ "${now:-0}" -gt "$visible" ]
        }
        wait_for 10 grown || fail "the summary's list did not grow with its box: $(summary_list)"
        fits || fail "a line of the larger summary's list is wider than the list: $(summary_list)"
        # Made narrow, the lines are broken again for the narrower list.
        "$desktop_loader" "$desktop_texts_exe" --resize "$(window_handle "$dialog")" 360 500 ||
            fail "cannot make the summary's box narrower"
        wait_for 10 fits || fail "the narrow summary's list has lines wider than it: $(summary_list)"
        narrow_lines="$(summary_list | sed -nE 's/.* lines=([0-9]+) .*/\1/p')"
        [ "${narrow_lines:-0}" -gt "$lines" ] ||
            fail "the narrow summary's list was not broken into more lines: $(summary_list)"
    fi
    press_in_dialog "$key"
    wait_for 20 window_gone "$main_window" || fail "the window stayed after the summary"
    wait "$zw_pid" || fail "zwingel.exe with 14 files ended with a failure status"
    pass "the summary of 14 files: $visible lines visible, closed with $key"
done
rm -rf "$work/liste"

# A file on the command line: compressed, and the window closes after the message.
source_file="$work/a file with spaces ü.txt"
text_file "$source_file" 4000 kommandozeile
start_window de 'C:\work\a file with spaces ü.txt'
expect_dialog 'Datei C:\work\a file with spaces ü.txt erfolgreich komprimiert.'
answer 1
wait_for 20 window_gone "$main_window" || fail "the window stayed after the command line's file"
wait "$zw_pid" || fail "zwingel.exe with a file ended with a failure status"
round_trip "$source_file.gz" "$source_file"
pass "a file on the command line was compressed and the window closed"

# Beenden while a large file runs: the window asks; Weiterarbeiten goes on (the file keeps
# running meanwhile), Abbrechen und beenden stops it, leaves nothing and ends the program.
bar_position() { main_control 104 | sed -nE 's/.* pos=([0-9]+)\/.*/\1/p'; }
bar_moved_past() { [ "$(bar_position)" -gt "$1" ]; }
start_window de
choose 101 "Dateien komprimieren" 'C:\work\gross\gross.bin'
wait_for 30 cancel_enabled || fail "the compression of the large file did not start"
click_control "$main_window" 103 || fail "cannot click Beenden"
expect_dialog 'Zwingel arbeitet noch. Die Arbeit abbrechen und beenden?' 'Abbrechen und b&eenden' \
    '&Weiterarbeiten'
position="$(bar_position)"
wait_for 20 bar_moved_past "$position" || fail "the file stood still while the quit question was up"
answer 1004  # Weiterarbeiten
position="$(bar_position)"
wait_for 20 bar_moved_past "$position" || fail "the file did not go on after Weiterarbeiten"
cancel_enabled || fail "the file ended before the second Beenden"
click_control "$main_window" 103 || fail "cannot click Beenden"
expect_dialog 'Zwingel arbeitet noch. Die Arbeit abbrechen und beenden?'
answer 1003  # Abbrechen und beenden
wait_for 30 window_gone "$main_window" || fail "the window stayed after Abbrechen und beenden"
wait "$zw_pid" || fail "zwingel.exe ended with a failure status after Abbrechen und beenden"
only_files "$work/gross" gross.bin
rm -rf "$work/gross"
pass "Beenden during a large file: the question, Weiterarbeiten goes on, Abbrechen und beenden leaves nothing"

# --- English ----------------------------------------------------------------------------------

start_window en
for expected in '101 &New gzip file' '102 &Open gzip file' '103 &Quit' '2 &Cancel'; do
    [ "$(main_text "${expected%% *}")" = "${expected#* }" ] ||
        fail "button ${expected%% *} is not captioned \"${expected#* }\" in English"
done
choose 101 "Compress files" 'C:\work\gezogen.txt'
expect_dialog 'The file C:\work\gezogen.txt.gz already exists.' '&Replace' '&Keep both' 'Cancel'
press_in_dialog Escape
expect_dialog 'File C:\work\gezogen.txt was not compressed: C:\work\gezogen.txt.gz already exists and stays as it is.'
answer 1
round_trip "$work/gezogen.txt.gz" "$work/gezogen.txt"
gzip -n -c "$work/gezogen.txt" >"$work/damaged.gz"
printf 'XXXX' | dd of="$work/damaged.gz" bs=1 seek=30 conv=notrunc status=none
choose 102 "Decompress gzip files" 'C:\work\damaged.gz'
expect_dialog 'File C:\work\damaged.gz could not be decompressed.'
answer 1
# The part kept of damaged data is named in English too.
text_file "$work/teil.txt" 5000 teil
gzip -9 "$work/teil.txt"
size=$(stat -c %s "$work/teil.txt.gz")
printf '\x00\x00\x00\x00' | dd of="$work/teil.txt.gz" bs=1 seek=$((size - 8)) conv=notrunc status=none
choose 102 "Decompress gzip files" 'C:\work\teil.txt.gz'
expect_dialog 'File C:\work\teil.txt.gz could not be decompressed.' \
    'What was decompressed is in C:\work\teil (damaged).txt, but it is wrong from an unknown point on.'
answer 1
[ -e "$work/teil (damaged).txt" ] || fail "the damaged part is not named in English"
quit_window
pass "English: captions, the question (Esc), the messages, the damaged part's name"

# At 150 % (144 DPI, set as Windows' display scale) the panel and every control grow with it.
"$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
start_window de
windows_matching "$main_window" | grep -q ' client=797x222 ' ||
    fail "the window is not 531x148 scaled by 1.5: $(windows_matching "$main_window" | head -n 1)"
for expected in '101 24,24,218,74' '102 276,24,218,74' '103 528,24,218,74' '2 614,114,132,36' \
    '104 24,120,530,24' '108 566,114,36,36'; do
    main_control "${expected%% *}" | grep -q " rect=${expected#* } " ||
        fail "control ${expected%% *} is not at ${expected#* } at 144 DPI: $(main_control "${expected%% *}")"
done
# The speed's line under the status line, as tall as its font needs.
main_control 106 | grep -qE ' rect=24,182,722,[0-9]+ ' ||
    fail "the speed's line is not at 24,182 and 722 wide at 144 DPI: $(main_control 106)"
quit_window
pass "144 DPI: the window and its controls scaled by 1.5"
named_pair "144 DPI"
desktop_log "all window tests passed"
