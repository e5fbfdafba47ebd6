#!/usr/bin/env bash
# zwingel.exe started again and again while its window runs, as Explorer and the Start menu start
# it, under Wine on an X server of its own:
#  1. twelve launches 0.15 s apart, one file each (Explorer starts a verb once per selected file):
#     one window, one batch, one summary of all twelve, and the window closes after it;
#  2. a launch with a file while the window's summary box is up: the box comes forward (it is the
#     foreground window, above the window it belongs to), and the file waits for it; the window
#     behind it activated brings the box forward too;
#  3. the minimise button: in the window's style, and minimising works;
#  4. a launch without files (the Start menu) while the window runs, minimised: no second window,
#     the running one restored and brought forward.
# Which window is in front is read through Windows (window_texts.exe --state).
#
#   launches.sh ZWINGEL_EXE WINDOW_TEXTS_EXE WINE_LOADER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zwingel="$(realpath "$1")"
texts_exe="$(realpath "$2")"
loader="$3"

export DESKTOP_NAME=launches
# shellcheck source=wine_desktop.sh
source "$here/wine_desktop.sh"
scratch="$(mktemp -d -p /dev/shm zwingel-launches.XXXXXX 2>/dev/null || mktemp -d)"
desktop_start "$scratch" "$loader" "$texts_exe"

main_window='class=Zwingel\.MainWindow'
dialog='"Zwingel" class=#32770'
fail() {
    desktop_log "FAIL: $*"
    window_texts >&2 || true
    ls -la "$(drive_c work)" >&2 || true
    exit 1
}
pass() { desktop_log "ok: $*"; }

work="$(drive_c work)"
mkdir -p "$work"
text_file() { seq 1 "$2" | sed "s/^/$3 Zeile /" >"$1"; }

main_windows() { windows_matching "$main_window" | grep -c '^window ' || true; }
state_of() { "$loader" "$texts_exe" --state "$1" 2>/dev/null | tr -d '\r'; }
# foreground_is HANDLE: that window is the one in front.
foreground_is() { state_of "$1" | grep -q "^foreground=$1 "; }
iconic() { state_of "$1" | grep -q ' iconic=1$'; }
not_iconic() { state_of "$1" | grep -q ' iconic=0$'; }
# The handles of the windows in front-to-back order, as EnumWindows lists them.
above() { window_texts | awk -v a="$1" -v b="$2" '
    $1 == "window" && $2 == a && !seen_b { print "yes"; exit }
    $1 == "window" && $2 == b { seen_b = 1 }' | grep -q yes; }

# close_box: a click on OK in the box that is up; it must go.
close_box() {
    local handle
    handle="$(window_handle "$dialog")"
    has_ok() { [ -n "$(control_centre "$dialog" 1)" ]; }
    wait_for 10 has_ok || fail "no OK in the box"
    click_control "$dialog" 1 || fail "cannot click OK"
    wait_for 20 handle_gone "$handle" || fail "the box stayed up after OK"
}

# launch LANGUAGE [FILE...]: one more zwingel.exe; its process id in $started_pid.
launch() { start_program "$1" "$zwingel" "${@:2}"; }

# --- 1. twelve launches in a row --------------------------------------------------------------
mkdir "$work/reihe"
pids=()
for i in $(seq -w 1 12); do
    text_file "$work/reihe/datei-$i.txt" 2000 "reihe $i"
done
for i in $(seq -w 1 12); do
    launch de "C:\\work\\reihe\\datei-$i.txt"
    pids+=("$started_pid")
    # Explorer's pace, not a wait for anything.
    sleep 0.15
done
wait_for 90 window_up "$dialog" || fail "no summary appeared after twelve launches"
shown="$(windows_matching "$dialog")"
if ! grep -qF '12 von 12 Dateien erledigt.' <<<"$shown" || ! grep -qF 'Komprimiert: 12' <<<"$shown"; then
    printf '%s\n' "$shown" >&2
    fail "the first summary is not the one of all twelve files"
fi
[ "$(main_windows)" = 1 ] || fail "twelve launches made $(main_windows) windows"
for i in $(seq -w 1 12); do
    gzip -dc "$work/reihe/datei-$i.txt.gz" | cmp -s - "$work/reihe/datei-$i.txt" ||
        fail "datei-$i.txt.gz is missing or wrong"
done
close_box
wait_for 20 window_gone "$main_window" || fail "the window stayed after the summary of the twelve"
window_up "$dialog" && fail "a second summary followed the one of all twelve"
for pid in "${pids[@]}"; do
    wait "$pid" || fail "a launch ended with a failure status"
done
pass "twelve launches 0.15 s apart: one window, one summary of all twelve"

# --- 2. a launch while the summary box is up --------------------------------------------------
launch de
first_pid=$started_pid
wait_for 60 window_up "$main_window" || fail "the window did not appear"
main="$(window_handle "$main_window")"
# Wine maps the X window a moment after Windows shows the window.
wait_for 20 x_window_up Zwingel || fail "the window has no X window"
main_x="$(x_window Zwingel)"
# A summary with a list of files, in its own box: fourteen files that fail.
mkdir "$work/liste"
list=()
for i in $(seq -w 1 14); do
    printf 'kein gzip %s\n' "$i" >"$work/liste/datei-$i.gz"
    list+=("C:\\work\\liste\\datei-$i.gz")
done
text_file "$work/spaet.txt" 2000 spaet
launch de "${list[@]}"
wait "$started_pid" || fail "the launch with fourteen files ended with a failure status"
wait_for 60 window_up "$dialog" || fail "no summary of the fourteen files appeared"
box="$(window_handle "$dialog")"
launch de 'C:\work\spaet.txt'
late_pid=$started_pid
wait "$late_pid" || fail "the launch during the summary ended with a failure status"
wait_for 10 foreground_is "$box" ||
    fail "after a launch during the summary, $(state_of "$box") is in front, not the box $box (main $main)"
above "$box" "$main" || fail "the summary box is behind its window"
[ ! -e "$work/spaet.txt.gz" ] || fail "the handed file ran while the summary was up"
windows_matching "$dialog" | grep -qF 'Fehlgeschlagen: 14' || fail "the box in front is not the summary"
pass "a launch while the summary box is up: the box in front, above its window; the file waits"
# The window behind it given the keyboard (as its taskbar button does): the box comes forward.
xdotool windowfocus --sync "$main_x"
wait_for 10 foreground_is "$box" ||
    fail "with the window behind its box activated, $(state_of "$box") is in front, not the box $box"
above "$box" "$main" || fail "the summary box went behind its window"
pass "the window behind its box activated: the box comes forward"
close_box
wait_for 60 window_up "$dialog" || fail "the handed file's message did not follow"
windows_matching "$dialog" | grep -qF 'spaet.txt erfolgreich komprimiert' ||
    fail "the message that followed is not the handed file's"
close_box
gzip -dc "$work/spaet.txt.gz" | cmp -s - "$work/spaet.txt" || fail "spaet.txt.gz is missing or wrong"

# --- 3. the minimise button -------------------------------------------------------------------
state_of "$main" | grep -q ' minimize_box=1 ' || fail "the window has no minimise button: $(state_of "$main")"
"$loader" "$texts_exe" --minimize "$main" || fail "cannot minimise the window"
wait_for 10 iconic "$main" || fail "the window did not minimise: $(state_of "$main")"
pass "the minimise button: in the style, and the window minimises"

# --- 4. a launch without files ----------------------------------------------------------------
launch de
launched=$started_pid
# Either it hands over and ends, or it opens a window of its own and stays.
ended() { [ ! -d "/proc/$launched" ] || grep -qE '^[0-9]+ \(.*\) Z' "/proc/$launched/stat"; }
ended_or_second() { ended || [ "$(main_windows)" -gt 1 ]; }
wait_for 60 ended_or_second || fail "the launch without files neither ended nor showed a window"
[ "$(main_windows)" = 1 ] || fail "a launch without files made $(main_windows) windows"
wait "$launched" || fail "the launch without files ended with a failure status"
wait_for 10 not_iconic "$main" || fail "the running window stayed minimised: $(state_of "$main")"
wait_for 10 foreground_is "$main" || fail "the running window was not brought forward: $(state_of "$main")"
pass "a launch without files: one window, the running one restored and in front"

click_control "$main_window" 103 || fail "cannot click Beenden"
wait_for 20 window_gone "$main_window" || fail "the window stayed after Beenden"
wait "$first_pid" || fail "zwingel.exe ended with a failure status"
desktop_log "all launch tests passed"
