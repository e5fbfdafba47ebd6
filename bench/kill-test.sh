#!/usr/bin/env bash
# Kills `zwbench unpack` and `zwbench pack` with SIGKILL at random moments and checks what is left:
# the output's name (and the damaged name) must be absent or hold the whole, correct file, never
# a short one, and the next run for that name must succeed and leave no temporary behind. A
# check by hand, not a test: where the kill lands depends on the machine's speed.
#
#   bench/kill-test.sh [--runs N] [--size MIB] [--zwbench PATH]
#
# Prints one line per kill and a summary: how many runs were killed before the end, how many
# left a short file under a real name, a temporary, and whether the next run cleaned up.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs=30
size_mib=200
zwbench="$root/build/bench/zwbench"
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="${2:?--runs needs a number}"; shift ;;
        --size) size_mib="${2:?--size needs a number}"; shift ;;
        --zwbench) zwbench="${2:?--zwbench needs a path}"; shift ;;
        *) echo "usage: bench/kill-test.sh [--runs N] [--size MIB] [--zwbench PATH]" >&2; exit 2 ;;
    esac
    shift
done
[ -x "$zwbench" ] || { echo "kill-test.sh: no zwbench at $zwbench" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Text and noise in turns, so neither command is trivially fast.
python3 - "$work/daten.bin" "$size_mib" <<'EOF'
import os, random, sys
random.seed(1)
words = [b"gzip", b"Zwingel", b"Datei", b"entpackt", b"Block", b"Daten", b"\n"]
with open(sys.argv[1], "wb") as out:
    for i in range(int(sys.argv[2])):
        if i % 2:
            out.write(os.urandom(1 << 20))
        else:
            piece = b" ".join(random.choice(words) for _ in range(200000))
            out.write(piece[: 1 << 20].ljust(1 << 20, b"."))
EOF
gzip -6 -c "$work/daten.bin" > "$work/daten.bin.gz"
cp "$work/daten.bin" "$work/original.bin"
rm "$work/daten.bin"
mkdir "$work/unpack" "$work/pack"
mv "$work/daten.bin.gz" "$work/unpack/"
cp "$work/original.bin" "$work/pack/daten.bin"
reference_gz_size=$(stat -c %s "$work/unpack/daten.bin.gz")

# Seconds (with a fraction) one undisturbed run of `zwbench VERB FILE` takes.
duration() {
    local start end
    start=$(date +%s.%N)
    "$zwbench" "$1" "$2" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

temps_in() { find "$1" -maxdepth 1 -name '.*.tmp' | wc -l; }

# The output is whole and correct: for unpack the original bytes, for pack a gzip file that
# decompresses to them.
sound() {
    case "$1" in
        unpack) cmp -s "$2" "$work/original.bin" ;;
        pack) gzip -dc "$2" 2>/dev/null | cmp -s - "$work/original.bin" ;;
    esac
}

killed=0 finished=0 short=0 damaged=0 temps=0 next_failed=0 left_after_next=0
for verb in unpack pack; do
    dir="$work/$verb"
    if [ "$verb" = unpack ]; then input="$dir/daten.bin.gz" output="$dir/daten.bin"
    else input="$dir/daten.bin" output="$dir/daten.bin.gz"; fi
    rm -f "$output"
    took=$(duration "$verb" "$input")
    rm -f "$output"
    echo "$verb: one run takes ${took}s"
    for ((i = 1; i <= runs; i++)); do
        # A moment anywhere in the run, a little past its end included.
        delay=$(awk -v t="$took" -v r="$RANDOM" 'BEGIN { printf "%.3f", t * 1.1 * r / 32767 }')
        "$zwbench" "$verb" "$input" >/dev/null 2>&1 &
        pid=$!
        sleep "$delay"
        state="finished"
        if kill -KILL "$pid" 2>/dev/null; then state="killed"; fi
        wait "$pid" 2>/dev/null || true
        note=""
        if [ -e "$output" ]; then
            if sound "$verb" "$output"; then note="output whole"
            else note="SHORT OUTPUT ($(stat -c %s "$output") bytes)"; short=$((short + 1)); fi
        else
            note="no output"
        fi
        if compgen -G "$dir/*beschädigt*" >/dev/null; then
            note="$note, DAMAGED NAME"; damaged=$((damaged + 1))
        fi
        t=$(temps_in "$dir")
        [ "$t" -gt 0 ] && temps=$((temps + 1))
        if [ "$state" = killed ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
        # The next run for that name: it must succeed and leave no temporary.
        rm -f "$output"
        if ! "$zwbench" "$verb" "$input" >/dev/null 2>&1 || ! sound "$verb" "$output"; then
            next_failed=$((next_failed + 1)); note="$note, NEXT RUN FAILED"
        fi
        after=$(temps_in "$dir")
        [ "$after" -gt 0 ] && left_after_next=$((left_after_next + 1)) && note="$note, TEMPORARY STAYS"
        rm -f "$output"
        echo "$verb $i: $state after ${delay}s: $note, $t temporary left, $after after the next run"
    done
done
[ "$(stat -c %s "$work/unpack/daten.bin.gz")" = "$reference_gz_size" ] || echo "THE GZIP FILE CHANGED"
echo "summary: $killed killed, $finished ended before the kill; short files under the real name:" \
     "$short; damaged names: $damaged; runs that left a temporary: $temps; next runs failed:" \
     "$next_failed; temporaries left after the next run: $left_after_next"
[ "$short" -eq 0 ] && [ "$damaged" -eq 0 ] && [ "$next_failed" -eq 0 ] && [ "$left_after_next" -eq 0 ]
