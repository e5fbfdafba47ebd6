#!/usr/bin/env bash
# The word at a long batch's end, under Wine in a virtual desktop of its own (which has a taskbar
# and a notification area, unlike a bare Xvfb): a batch of more than 5 seconds that ends while
# another program (Notepad) is the active one brings the notification balloon with the message's
# first line, and a click on the balloon opens the result's folder; the same batch while
# Zwingel's window is the active one brings none. The message box comes either way.
#
#   notice.sh ZWINGEL_EXE WINDOW_TEXTS_EXE WINE_LOADER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zwingel="$(realpath "$1")"
texts_exe="$(realpath "$2")"
loader="$3"

export DESKTOP_NAME=notice
# On one processor, so that the file takes well over 5 seconds on any machine.
DESKTOP_CPUS="$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')"
export DESKTOP_CPUS
# shellcheck source=wine_desktop.sh
source "$here/wine_desktop.sh"
scratch="$(mktemp -d -p /dev/shm zwingel-notice.XXXXXX 2>/dev/null || mktemp -d)"
desktop_start "$scratch" "$loader" "$texts_exe"
"$loader" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$loader" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# The desktop is made by the first program of a session: a new session, so that it is virtual.
"$desktop_server" -k 2>/dev/null || true
"$desktop_server" -w
"$desktop_server" -p

main_window='class=Zwingel\.MainWindow'
dialog='"Zwingel" class=#32770'
fail() {
    desktop_log "FAIL: $*"
    window_texts >&2 || true
    exit 1
}
pass() { desktop_log "ok: $*"; }

work="$(drive_c work)"
mkdir -p "$work/Fotos"
done_text='Datei C:\work\Fotos\Urlaub.tar erfolgreich komprimiert.'
balloon() { window_texts | grep -F "class=tooltips_class32" | grep -qF "\"$done_text\""; }
no_balloon() { ! balloon; }
# How long the batch took, as the window's status line says it at the end ("12 s", "1 min 5 s").
took() {
    window_texts | awk '/^window / { keep = /class=Zwingel\.MainWindow/ } keep' |
        sed -nE 's/^  Static id=105 .*"Fertig: 1 Datei in (.*)"$/\1/p'
}
long_enough() { case "$1" in [0-5]\ s | "") return 1 ;; esac; }
close_message() {
    click_control "$dialog" 1 || fail "cannot close the message"
    wait_for 20 window_gone "$main_window" || fail "the window stayed after its file's message"
    wait "$zw_pid" || fail "zwingel.exe ended with a failure status"
}

# Not looking: Notepad is the active window when the batch ends. The batch must outlast the
# notice's 5 seconds, which no fixed size does on every machine: the file is zeros, sparse (no
# room taken; about 12 s for 512 MB here), and a batch that took less than 6 s is run again with a
# file four times as large.
megabytes=512
for attempt in 1 2 3; do
    rm -f "$work/Fotos/Urlaub.tar" "$work/Fotos/Urlaub.tar.gz"
    truncate -s "${megabytes}M" "$work/Fotos/Urlaub.tar"
    start_program de "$zwingel" 'C:\work\Fotos\Urlaub.tar'
    zw_pid=$started_pid
    wait_for 60 window_up "$main_window" || fail "the window did not appear"
    start_program de notepad.exe
    notepad_pid=$started_pid
    wait_for 30 window_up 'class=Notepad' || fail "Notepad did not appear"
    wait_for 300 window_up "$dialog" || fail "no message at the batch's end"
    long_enough "$(took)" && break
    desktop_log "a batch of ${megabytes} MB took \"$(took)\": again with a larger file"
    close_message
    kill "$notepad_pid" 2>/dev/null || true
    # A balloon of this short batch must not count for the next one.
    wait_for 60 no_balloon || fail "a balloon stayed after a short batch"
    megabytes=$((megabytes * 4))
    [ "$attempt" -lt 3 ] || fail "the batch never lasted 6 s"
done
wait_for 15 balloon || fail "no balloon after a long batch while another program was active"
pass "a long batch ended while Notepad was active: the balloon says \"$done_text\""
# A click on the balloon opens the folder of the result.
point="$(window_texts | grep -F "class=tooltips_class32" | grep -F "$done_text" |
    sed -nE 's/.* frame=([0-9]+),([0-9]+),([0-9]+),([0-9]+) .*/\1 \2 \3 \4/p' | head -n 1)"
read -r x y w h <<<"$point"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
folder_shown() { window_texts | grep -qE '^window [^ ]+ "[^"]*Fotos[^"]*" '; }
wait_for 20 folder_shown || fail "a click on the balloon did not open the folder C:\\work\\Fotos"
wait_for 15 no_balloon || fail "the balloon stayed after the click"
pass "a click on the balloon opened the folder"
close_message
kill "$notepad_pid" 2>/dev/null || true
rm -f "$work/Fotos/Urlaub.tar.gz"

# Looking: the window stays the active one; the message alone says it.
start_program de "$zwingel" 'C:\work\Fotos\Urlaub.tar'
zw_pid=$started_pid
wait_for 60 window_up "$main_window" || fail "the window did not appear"
wait_for 300 window_up "$dialog" || fail "no message at the batch's end"
sleep 4
no_balloon || fail "a balloon while the window was active"
# Long enough for a balloon, had the window not been active.
long_enough "$(took)" || fail "the batch took \"$(took)\", too short to tell"
close_message
pass "the same batch with the window active: the message, no balloon"
desktop_log "all notice tests passed"
