#!/usr/bin/env bash
# zwingel.exe and zwbench.exe under Wine, asked to end the ways Windows asks: the session's end
# (WM_QUERYENDSESSION, then WM_ENDSESSION) sent to the window during a large file, with a second
# file waiting, and while the batch's message or the existing-output question is up; and a console's Ctrl+C during a large file
# for zwbench.exe pack, unpack and test. Each time nothing of the running file
# may be left and the waiting file must not have begun; the window must be clean already when
# WM_ENDSESSION has returned (the helper then ends its process, as Windows may). A program that
# ends by itself ends with 143 (session) or 130 (Ctrl+C).
#
#   terminate.sh ZWINGEL_EXE ZWBENCH_EXE WINDOW_TEXTS_EXE END_REQUEST_EXE WINE_LOADER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zwingel="$(realpath "$1")"
zwbench="$(realpath "$2")"
texts_exe="$(realpath "$3")"
request_exe="$(realpath "$4")"
loader="$5"

export DESKTOP_NAME=terminate
# On one processor, so that the large files last until the request on any machine.
DESKTOP_CPUS="$(taskset -cp $$ | sed -E 's/.*: *//; s/[-,].*//')"
export DESKTOP_CPUS
# shellcheck source=wine_desktop.sh
source "$here/wine_desktop.sh"
scratch="$(mktemp -d -p /dev/shm zwingel-terminate.XXXXXX 2>/dev/null || mktemp -d)"
desktop_start "$scratch" "$loader" "$texts_exe"

dialog='"Zwingel" class=#32770'
work="$(drive_c work)"
mkdir -p "$work"

fail() {
    desktop_log "FAIL: $*"
    window_texts >&2 || true
    ls -la "$work" >&2 || true
    cat "$scratch"/*.log >&2 2>/dev/null || true
    exit 1
}
pass() { desktop_log "ok: $*"; }

# Work that lasts on one processor of any machine yet takes little room: 64 GB of zeros as a
# sparse file to compress (about a minute here), and 1 GB of zeros as one gzip member of 1 MB,
# 4 times over to decompress (4 GB written at the most) and 64 times over to check (64 GB read,
# nothing written; about 20 s here).
truncate -s 64G "$work/gross.bin"
echo "klein" >"$work/klein.txt"
head -c $((1024 * 1024 * 1024)) /dev/zero | gzip -9 >"$scratch/member.gz"
for _ in $(seq 4); do cat "$scratch/member.gz"; done >"$work/gross.txt.gz"
for _ in $(seq 64); do cat "$scratch/member.gz"; done >"$work/lang.txt.gz"
rm "$scratch/member.gz"

leftovers() {
    find "$work" -mindepth 1 ! -name gross.bin ! -name klein.txt ! -name gross.txt.gz \
        ! -name lang.txt.gz -printf '%f\n'
}
temporary() { find "$work" -name '.*.tmp' | grep -q .; }
ended() { ! kill -0 "$1" 2>/dev/null; }
request() { "$desktop_loader" "$request_exe" "$@" 2>>"$scratch/end_request.log"; }

# finish PID NAME STATUS: the program ends within a while with STATUS.
finish() {
    wait_for 60 ended "$1" || fail "$2: the program did not end"
    local status=0
    wait "$1" || status=$?
    [ "$status" -eq "$3" ] || fail "$2: exit status $status, not $3"
}

# The session ends during a large file, a small one waiting; Windows ends the process as soon as
# WM_ENDSESSION has returned.
start_program de "$zwingel" 'C:\work\gross.bin' 'C:\work\klein.txt'
pid=$started_pid
wait_for 60 temporary || fail "session, killed: the compression did not start"
request end-session || fail "session, killed: the window did not agree to end the session"
wait_for 60 ended "$pid" || fail "session, killed: the program did not end"
wait "$pid" || true
[ -z "$(leftovers)" ] || fail "session, killed: left $(leftovers)"
pass "session's end during a large file, process ended after WM_ENDSESSION: nothing left"

# The same, left to end by itself once WM_ENDSESSION has returned.
start_program de "$zwingel" 'C:\work\gross.bin' 'C:\work\klein.txt'
pid=$started_pid
wait_for 60 temporary || fail "session: the compression did not start"
request end-session-keep || fail "session: the window did not agree to end the session"
finish "$pid" session 143
[ -z "$(leftovers)" ] || fail "session: left $(leftovers)"
pass "session's end during a large file: exit status 143, nothing left"

# The session ends while the batch's message waits for the user: the program still ends.
start_program de "$zwingel" 'C:\work\klein.txt'
pid=$started_pid
wait_for 60 window_up "$dialog" || fail "message: the batch's message did not appear"
request end-session-keep || fail "message: the window did not agree to end the session"
finish "$pid" message 143
[ "$(leftovers)" = klein.txt.gz ] || fail "message: expected klein.txt.gz only, found $(leftovers)"
gzip -t "$work/klein.txt.gz" || fail "message: klein.txt.gz is not whole"
rm "$work/klein.txt.gz"
pass "session's end during the batch's message: exit status 143"

# The session ends while the existing-output question waits: it goes unanswered, and the file in
# the way stays as it was.
echo "älter" | gzip >"$work/klein.txt.gz"
cp "$work/klein.txt.gz" "$scratch/klein.txt.gz.before"
start_program de "$zwingel" 'C:\work\klein.txt'
pid=$started_pid
wait_for 60 window_up "$dialog" || fail "question: the existing-output question did not appear"
request end-session-keep || fail "question: the window did not agree to end the session"
finish "$pid" question 143
cmp -s "$work/klein.txt.gz" "$scratch/klein.txt.gz.before" || fail "question: klein.txt.gz changed"
rm "$work/klein.txt.gz"
[ -z "$(leftovers)" ] || fail "question: left $(leftovers)"
pass "session's end during the existing-output question: exit status 143, the old file kept"

# A console's Ctrl+C during a large file, once the program's trace shows its progress moving
# (the bar past its start). Wine turns a SIGINT of a console program into the console's Ctrl+C for
# that program's handlers; a GUI program (zwingel.exe --test) gets none under Wine, since it has
# no console there.
progress_moved() { grep -q '^pos [1-9]' "$scratch/ctrl-c.log"; }
ctrl_c() {  # ctrl_c NAME PROGRAM VERB FILE
    local name="$1" pid status=0
    # Emptied first, so that the wait sees this program's trace, not the one before it.
    : >"$scratch/ctrl-c.log"
    (cd "$work" && exec env LC_ALL=de_DE.UTF-8 taskset -c "$DESKTOP_CPUS" "$desktop_loader" \
        "$2" --trace "$3" "$4" >"$scratch/ctrl-c.log" 2>&1) &
    pid=$!
    wait_for 60 progress_moved || fail "$name: no progress before Ctrl+C"
    ended "$pid" && fail "$name: ended before Ctrl+C; make its file larger"
    kill -INT "$pid"
    finish "$pid" "$name" 130
    [ -z "$(leftovers)" ] || fail "$name: left $(leftovers)"
    pass "Ctrl+C during $name: exit status 130, nothing left"
}
ctrl_c "zwbench.exe pack" "$zwbench" pack gross.bin
ctrl_c "zwbench.exe unpack" "$zwbench" unpack gross.txt.gz
ctrl_c "zwbench.exe test" "$zwbench" test lang.txt.gz
desktop_log "every request ended the programs cleanly"
