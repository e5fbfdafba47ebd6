#!/usr/bin/env bash
# Pictures of the Windows program's window under Wine, for the README and for a look by eye: the
# window idle, while a large file is compressed (the percentage in the title, the speed and time
# left), the message after a cancel and the finished line under it, the question about an
# existing file, a failure message, the summary of a batch with a
# long list, the balloon when a long batch ends unseen, the settings dialog, the compress dialog
# with its folder button, the folder dialog, a folder packed and a tarball unpacked, in German
# and in English, as docs/screenshots/windows-<state>-<de|en>.png.
# Not a test (scripts/test.sh does not run it). Builds the Windows program first.
#
#   scripts/windows-screenshots.sh [FOLDER]   (default: docs/screenshots)
#
# Wine runs in a virtual desktop of its own here, which draws title bars and borders the way
# Windows does; on a bare Xvfb without a window manager the windows would have none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
out="$(realpath "${1:-docs/screenshots}")"

bash scripts/install-deps.sh imagemagick
bash scripts/build-windows.sh >/dev/null
build="${ZWINGEL_WIN_BUILD_DIR:-$root/build-win}"
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader="$(command -v wine64 || command -v wine)"

export DESKTOP_NAME=windows-screenshots
# shellcheck source=tests/windows/wine_desktop.sh
source tests/windows/wine_desktop.sh
scratch="$(mktemp -d -p /dev/shm zwingel-shots.XXXXXX 2>/dev/null || mktemp -d)"
desktop_start "$scratch" "$loader" "$build/bin/window_texts.exe"
"$loader" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$loader" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# The desktop is made by the first program of a session: a new session, so that it is virtual.
"$desktop_server" -k 2>/dev/null || true
"$desktop_server" -w
"$desktop_server" -p

# By its class: while work runs its title carries the percentage.
main_window='class=Zwingel\.MainWindow'
dialog='"Zwingel" class=#32770'
die() {
    desktop_log "$*"
    window_texts >&2 || true
    exit 1
}

# picture NAME PATTERN: the first window matching PATTERN, with its frame, into OUT/NAME.png.
picture() {
    local frame x y w h
    frame="$(windows_matching "$2" | sed -nE '1s/.* frame=([-0-9]+),([-0-9]+),([0-9]+),([0-9]+) .*/\1 \2 \3 \4/p')"
    [ -n "$frame" ] || die "no window matching $2 to picture"
    read -r x y w h <<<"$frame"
    # The pointer away from the buttons (it would light one up), and time to finish drawing.
    xdotool mousemove 1023 767
    sleep 0.7
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$1.png"
    echo "$out/$1.png"
}

# choose BUTTON_ID DIALOG_TITLE WINDOWS_PATH: the button, the path typed into the dialog, Enter.
# In the virtual desktop the dialog is no X window of its own; it has the keyboard once it is up.
choose() {
    click_control "$main_window" "$1"
    wait_for 30 window_up "\"$2\" class=#32770" || die "the dialog $2 did not open"
    sleep 0.7
    # The dialog may offer the name of the file chosen last: it goes first.
    xdotool key End shift+Home BackSpace
    xdotool type --delay 30 "$3"
    wait_for 3 edit_shows "$2" "$3" || die "typing into the dialog failed"
    xdotool key Return
}

dismiss() {
    local handle
    handle="$(window_handle "$dialog")"
    click_control "$dialog" "$1"
    wait_for 15 handle_gone "$handle" || die "the dialog stayed up"
}

work="$(drive_c work)"
mkdir -p "$work"
seq 1 20000 | sed 's/^/Zeile /' >"$work/Bericht.txt"
gzip -k "$work/Bericht.txt"
seq 1 5000 | sed 's/^/Zeile /' | gzip -9 >"$work/Archiv.tar.gz"
size=$(stat -c %s "$work/Archiv.tar.gz")
printf '\x00\x00\x00\x00' | dd of="$work/Archiv.tar.gz" bs=1 seek=$((size - 8)) conv=notrunc status=none
head -c $((300 * 1024 * 1024)) /dev/urandom >"$work/Urlaubsfotos-2026.tar"
batch=()
for i in $(seq -w 1 6); do
    seq 1 3000 | sed "s/^/Kapitel $i, Zeile /" >"$work/Kapitel-$i.txt"
    batch+=("C:\\work\\Kapitel-$i.txt")
done
named_folder="$work/Ablage 2026-Januar mit einem recht langen Namen"
mkdir -p "$named_folder"
named=()
for name in schon-da.txt proj-1.2.tar; do
    seq 1 2000 | sed "s/^/$name, Zeile /" >"$named_folder/$name"
    gzip -k "$named_folder/$name"
    named+=("C:\\work\\Ablage 2026-Januar mit einem recht langen Namen\\$name")
done
mkdir -p "$work/Fotos/2024" "$scratch/Projekt/src"
head -c 3000000 /dev/urandom >"$work/Fotos/2024/IMG_0412.jpg"
seq 1 3000 >"$scratch/Projekt/src/main.c"
seq 1 300 >"$scratch/Projekt/LIESMICH.txt"
ln -s LIESMICH.txt "$scratch/Projekt/README"
tar -C "$scratch" -czf "$work/Projekt.tar.gz" Projekt
mkdir -p "$work/Sicherungen"
for week in $(seq -w 1 14); do
    printf 'abgebrochene Sicherung %s\n' "$week" >"$work/Sicherungen/Sicherung-KW$week.tar.gz"
    batch+=("C:\\work\\Sicherungen\\Sicherung-KW$week.tar.gz")
done

for language in de en; do
    titles=("Dateien komprimieren" "GZIP-Dateien dekomprimieren")
    [ "$language" = en ] && titles=("Compress files" "Decompress gzip files")
    start_program "$language" "$build/bin/zwingel.exe"
    # shellcheck disable=SC2154  # set by start_program
    pid=$started_pid
    wait_for 60 window_up "$main_window" || die "the window did not appear"
    picture "windows-window-$language" "$main_window"

    # The settings dialog, from the panel's small button, with the choices as they are at first.
    settings_title=Einstellungen
    [ "$language" = en ] && settings_title=Settings
    click_control "$main_window" 108
    wait_for 30 window_up "\"$settings_title\" class=#32770" || die "the settings dialog did not open"
    picture "windows-settings-$language" "\"$settings_title\" class=#32770"
    handle="$(window_handle "\"$settings_title\" class=#32770")"
    click_control "\"$settings_title\" class=#32770" 2
    wait_for 15 handle_gone "$handle" || die "the settings dialog stayed up"

    choose 101 "${titles[0]}" 'C:\work\Urlaubsfotos-2026.tar'
    reached_third() {
        windows_matching "$main_window" |
            awk '/pos=/ { split(substr($NF, 5), p, "/"); exit !(p[1] * 3 >= p[2] && p[1] > 0) }'
    }
    wait_for 60 reached_third || die "the compression did not get going"
    speed_shown() { windows_matching "$main_window" | grep -qE '^  Static id=106 .*"[0-9].*MB/s'; }
    wait_for 20 speed_shown || die "no speed and time left"
    picture "windows-running-$language" "$main_window"
    click_control "$main_window" 2
    wait_for 30 window_up "$dialog" || die "no message after Abbrechen"
    picture "windows-cancelled-$language" "$dialog"
    dismiss 1
    # The finished line, which names the file that was stopped.
    finished_line() { windows_matching "$main_window" | grep -qE '^  Static id=105 .*"(Fertig|Done): '; }
    wait_for 15 finished_line || die "no finished line after the cancel"
    picture "windows-finished-$language" "$main_window"

    choose 101 "${titles[0]}" 'C:\work\Bericht.txt'
    wait_for 30 window_up "$dialog" || die "no question"
    picture "windows-question-$language" "$dialog"
    dismiss 2
    wait_for 30 window_up "$dialog" || die "no message after the question"
    picture "windows-skipped-$language" "$dialog"
    dismiss 1

    choose 102 "${titles[1]}" 'C:\work\Archiv.tar.gz'
    wait_for 30 window_up "$dialog" || die "no failure message"
    picture "windows-failure-$language" "$dialog"
    dismiss 1
    # What the failure left for the user to look at, so that the next language meets the same.
    find "$work" -name 'Archiv*' ! -name Archiv.tar.gz -delete

    # A folder through the compress dialog's folder button: the dialog with the button, the
    # folder dialog, the message; then a tarball opened, which becomes its folder (its link
    # skipped and named).
    click_control "$main_window" 101
    files_dialog="\"${titles[0]}\" class=#32770"
    wait_for 30 window_up "$files_dialog" || die "the compress dialog did not open"
    sleep 0.7
    picture "windows-compress-dialog-$language" "$files_dialog"
    folder_button="$(windows_matching "$files_dialog" | sed -nE 's/^  Button id=([0-9]+) .*…" caption=.*/\1/p' | head -n 1)"
    [ -n "$folder_button" ] || die "no folder button in the compress dialog"
    click_control "$files_dialog" "$folder_button"
    folder_dialog_up() { windows_matching "$files_dialog" | grep -qE '^  Button id=1 .*"(Ordner komprimieren|Compress folder)"'; }
    wait_for 30 folder_dialog_up || die "the folder dialog did not open"
    sleep 0.7
    picture "windows-folder-dialog-$language" "$files_dialog"
    xdotool key End shift+Home BackSpace
    xdotool type --delay 30 'C:\work\Fotos'
    wait_for 3 edit_shows "${titles[0]}" 'C:\work\Fotos' || die "typing into the folder dialog failed"
    xdotool key Return
    wait_for 60 window_up "$dialog" || die "no message after the folder"
    picture "windows-folder-packed-$language" "$dialog"
    dismiss 1
    rm -f "$work/Fotos.tar.gz"
    choose 102 "${titles[1]}" 'C:\work\Projekt.tar.gz'
    wait_for 60 window_up "$dialog" || die "no message after the tarball"
    picture "windows-tarball-unpacked-$language" "$dialog"
    dismiss 1
    rm -rf "$work/Projekt"

    click_control "$main_window" 103
    wait "$pid" || true

    # Two files whose gzip files are there already, with hyphens and spaces in their names: the
    # question with its tick box for the further file, both kept, and the short summary.
    start_program "$language" "$build/bin/zwingel.exe" "${named[@]}"
    pid=$started_pid
    wait_for 60 window_up "$dialog" || die "no question for the named files"
    picture "windows-question-all-$language" "$dialog"
    dismiss 1002
    wait_for 30 window_up "$dialog" || die "no second question"
    dismiss 1002
    wait_for 30 window_up "$dialog" || die "no summary of the named files"
    picture "windows-summary-short-$language" "$dialog"
    dismiss 1
    wait "$pid" || true
    find "$named_folder" -name '*(1).*' -delete

    # A batch named on the command line with a long list: most files compressed, the backups
    # damaged. The window closes by itself after its summary.
    start_program "$language" "$build/bin/zwingel.exe" "${batch[@]}"
    pid=$started_pid
    wait_for 60 window_up "$dialog" || die "no summary"
    picture "windows-summary-$language" "$dialog"
    dismiss 1
    wait "$pid" || true
    rm -f "$work"/Kapitel-*.txt.gz

    # The word at a long batch's end while another program is active: the balloon in the
    # desktop's notification area (the whole desktop is pictured).
    # On one processor, so that it lasts the 5 seconds after which the desktop is told.
    DESKTOP_CPUS="$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')" \
        start_program "$language" "$build/bin/zwingel.exe" 'C:\work\Urlaubsfotos-2026.tar'
    pid=$started_pid
    wait_for 60 window_up "$main_window" || die "the window did not appear"
    start_program "$language" notepad.exe
    notepad_pid=$started_pid
    wait_for 120 window_up "$dialog" || die "no message at the end"
    balloon_up() { windows_matching 'class=tooltips_class32' | grep -q 'Urlaubsfotos-2026.tar'; }
    wait_for 15 balloon_up || die "no balloon"
    xdotool mousemove 1023 0
    sleep 0.7
    import -window root -crop 1024x768+0+0 +repage "$out/windows-notice-$language.png"
    echo "$out/windows-notice-$language.png"
    dismiss 1
    wait "$pid" || true
    kill "$notepad_pid" 2>/dev/null || true
    wait_for 15 window_gone 'class=Notepad' || true
    rm -f "$work/Urlaubsfotos-2026.tar.gz"
done
