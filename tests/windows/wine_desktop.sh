# shellcheck shell=bash
# A desktop of its own for driving Windows programs under Wine as a person would: an Xvfb on a
# free display, a scratch Wine prefix with its own Wine server, private German and English
# locales, and helpers that find windows, read their texts, click and type. Sourced by the window
# test and by the screenshot script; nothing here is Zwingel's.
#
#   source wine_desktop.sh
#   desktop_start SCRATCH WINE_LOADER WINDOW_TEXTS_EXE   # SCRATCH: an empty folder, ideally tmpfs
#   ...                                                  # desktop_stop runs on exit (trap)
#
# What Wine needs here, learnt the hard way:
# - Wine takes its locale from glibc; with only C.UTF-8 installed, "de_DE.UTF-8" falls back to C
#   and Wine then reads Linux file names as ASCII (ü becomes two wrong characters). So the
#   locales are built privately (localedef into SCRATCH, LOCPATH) and set with LC_ALL, which is
#   also what Wine's GetUserDefaultUILanguage follows (LANG alone does not reach it).
# - X11 shows only top-level windows, and their pixels carry no text: window_texts.exe reads the
#   controls' texts, states and places through Windows.
# - xdotool types a character that is not on the keyboard by remapping a key for a moment, which
#   Wine misses; ü gets a key of its own in the X keymap before Wine starts. (ß on a spare
#   function key reaches Wine's German keyboard but not its US one, so typed names keep to ü.)
# - Dialogs close about a second after their button: every wait polls, with a deadline.
# - Wine now and then drops a typed ü: a typed text is checked where it arrived before Enter.

desktop_scratch=""
desktop_xvfb=""
desktop_loader=""
desktop_texts_exe=""
desktop_server=""

desktop_log() { echo "${DESKTOP_NAME:-desktop}: $*" >&2; }

# wait_for SECONDS COMMAND...: polls until the command succeeds; 1 after the deadline.
wait_for() {
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.2
    done
}

desktop_start() {
    desktop_scratch="$1"
    desktop_loader="$2"
    desktop_texts_exe="$3"
    mkdir -p "$desktop_scratch/home" "$desktop_scratch/prefix" "$desktop_scratch/locale"
    trap desktop_stop EXIT
    trap 'exit 130' INT TERM

    # Xvfb picks a free display itself and says which. Without -noreset it starts afresh (its
    # keymap too) whenever its last client goes, as between two programs here.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$desktop_scratch/display" \
        >"$desktop_scratch/xvfb.log" 2>&1 &
    desktop_xvfb=$!
    wait_for 20 test -s "$desktop_scratch/display" || {
        desktop_log "Xvfb did not start"
        cat "$desktop_scratch/xvfb.log" >&2
        return 1
    }
    DISPLAY=":$(head -n 1 "$desktop_scratch/display")"
    export DISPLAY
    desktop_add_umlaut_keys || {
        desktop_log "cannot put ü on the keyboard of the display"
        return 1
    }

    local language
    for language in de_DE en_US; do
        localedef -i "$language" -f UTF-8 "$desktop_scratch/locale/$language.UTF-8" || {
            desktop_log "cannot build the locale $language.UTF-8 (Debian: locales)"
            return 1
        }
    done
    export LOCPATH="$desktop_scratch/locale"

    export WINEPREFIX="$desktop_scratch/prefix" HOME="$desktop_scratch/home"
    export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    unset WAYLAND_DISPLAY
    desktop_server=/usr/lib/wine/wineserver64
    [ -x "$desktop_server" ] || desktop_server="$(command -v wineserver64 || command -v wineserver)"
    # One server for the whole run, so that every program started here meets the same windows.
    "$desktop_server" -p
    LC_ALL=en_US.UTF-8 "$desktop_loader" wineboot --init >/dev/null 2>&1
}

desktop_stop() {
    local status=$?
    if [ -n "$desktop_server" ]; then
        "$desktop_server" -k 2>/dev/null || true
        "$desktop_server" -w 2>/dev/null || true
    fi
    if [ -n "$desktop_xvfb" ]; then
        kill "$desktop_xvfb" 2>/dev/null || true
        wait "$desktop_xvfb" 2>/dev/null || true
    fi
    [ -n "$desktop_scratch" ] && rm -rf "$desktop_scratch"
    exit "$status"
}

# The US keymap with ü on the key a US keyboard does not use (left of Z). It must be in place
# before Wine starts: without it xdotool maps a spare key for each ü while typing, which Wine's
# keyboard table may not have caught up with, and the ü is dropped. So it is checked.
desktop_add_umlaut_keys() {
    local map="$desktop_scratch/keymap.xkb"
    xkbcomp -w 0 "$DISPLAY" "$map"
    sed -z -E -i 's/key <LSGT> \{[^}]*\};/key <LSGT> { type= "TWO_LEVEL", symbols[Group1]= [ udiaeresis, Udiaeresis ] };/' "$map"
    xkbcomp -w 0 "$map" "$DISPLAY" 2>/dev/null
    xkbcomp -w 0 "$DISPLAY" - 2>/dev/null | grep -A 2 'key <LSGT>' | grep -q udiaeresis
}

# The Windows path of a file under the prefix's drive C:, e.g. win_path work/a.txt -> C:\work\a.txt
win_path() { printf 'C:\\%s' "${1//\//\\}"; }
# The Linux path of the same, e.g. drive_c work/a.txt
drive_c() { printf '%s/drive_c/%s' "$WINEPREFIX" "$1"; }

# Starts a Windows program in LANGUAGE (de or en) in the background; its process id in
# $started_pid, its output in SCRATCH/<name>.log.
start_program() {
    local language="$1"
    shift
    local locale=en_US.UTF-8
    [ "$language" = de ] && locale=de_DE.UTF-8
    # DESKTOP_CPUS pins the program to those processors (taskset's list form).
    local pinned=()
    [ -n "${DESKTOP_CPUS:-}" ] && pinned=(taskset -c "$DESKTOP_CPUS")
    LC_ALL="$locale" "${pinned[@]}" "$desktop_loader" "$@" >"$desktop_scratch/$(basename "$1").log" 2>&1 &
    # shellcheck disable=SC2034  # read by the caller
    started_pid=$!
}

# Every visible window of the running programs with its controls (window_texts.exe); with a
# title, only the windows of that title.
window_texts() { "$desktop_loader" "$desktop_texts_exe" "$@" 2>/dev/null | tr -d '\r'; }

# The blocks of window_texts whose window line matches the extended regex PATTERN, e.g.
# 'class=#32770' for the dialogs or '"Zwingel" class=Zwingel\.MainWindow' for a main window.
windows_matching() {
    window_texts | awk -v pattern="$1" '
        /^window / { keep = ($0 ~ pattern) }
        keep { print }'
}

# The handle of the first window matching PATTERN (nothing when none is up), and whether the
# window of a handle has gone: a dialog that follows another at once has the same title.
window_handle() { windows_matching "$1" | awk '/^window / { print $2; exit }'; }
handle_gone() { ! window_texts | grep -q "^window $1 "; }

# True while a window whose line matches PATTERN is up.
window_up() { windows_matching "$1" | grep -q '^window '; }
window_gone() { ! window_up "$1"; }

# The screen point at the centre of the control with ID in the first window matching PATTERN.
control_centre() {
    windows_matching "$1" | awk -v id="$2" '
        /^window / { n++ }
        n == 1 && $0 ~ ("^  [^ ]+ id=" id " ") {
            for (i = 1; i <= NF; i++) if ($i ~ /^centre=/) {
                split(substr($i, 8), p, ","); print p[1], p[2]; exit
            }
        }'
}

# Clicks the control with ID in the first window matching PATTERN, as a mouse click on it.
click_control() {
    local point
    point="$(control_centre "$1" "$2")"
    [ -n "$point" ] || {
        desktop_log "no control $2 in a window matching $1"
        return 1
    }
    # shellcheck disable=SC2086
    xdotool mousemove $point click 1
}

# The X window with exactly this title (the newest when several); x_window_up: true when one is.
x_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1; }
x_window_up() { [ -n "$(x_window "$1")" ]; }

# Types TEXT into the window with this title, then Enter. The text must arrive in an edit field
# of that window first: now and then Wine drops a typed ü (about one in ten under load), and a
# person who sees a wrong name types it again.
type_into() {
    local window attempt
    window="$(x_window "$1")"
    [ -n "$window" ] || return 1
    for attempt in 1 2 3 4 5; do
        xdotool windowfocus --sync "$window"
        # The dialog may offer a name of its own (the file chosen last): it goes first.
        xdotool key End shift+Home BackSpace
        xdotool type --delay 30 "$2"
        if wait_for 3 edit_shows "$1" "$2"; then
            xdotool key Return
            return 0
        fi
        desktop_log "typed \"$2\" did not arrive in \"$1\" (attempt $attempt)"
    done
    return 1
}
edit_shows() { window_texts "$1" | grep '^  Edit ' | grep -qF " \"$2\""; }
