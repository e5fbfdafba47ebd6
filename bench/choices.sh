#!/usr/bin/env bash
# The choices' part of the benchmark: the three compression presets against pigz and
# libdeflate-gzip, and what the quiet mode (zwbench --background) costs and frees beside a busy
# machine. Called by bench/run.sh (also alone, with `bench/run.sh --choices`); writes one markdown
# section to standard output.
#
#   bench/choices.sh ZWBENCH CORPUS_DIR SCRATCH RUNS [PARTS]
# PARTS: "presets", "quiet" or both (the default).
set -euo pipefail
zwbench="$1"
corpus="$2"
scratch="$3"
runs="$4"
parts="${5:-presets quiet}"
readonly BUSY_SECONDS=10  # each side-by-side window
cores="$(nproc)"

say() { printf '== %s\n' "$*" >&2; }

# Median wall seconds of RUNS runs of a command.
median_seconds() {
    local times=() i start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        times+=("$(calc "$end - $start")")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

calc() { awk "BEGIN { print ($1) }"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mbps() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", a / 1048576 / b }'; }

presets() {
    echo "## Presets"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $cores cores (a machine shared with other work)."
    echo
    echo "What each preset of \"how small\" (\`zwbench pack --fast\`, none, \`--best\`) makes of the"
    echo "text and binary tars, on every core (median of $runs runs). Sizes against pigz -1/-6/-9 and"
    echo "libdeflate-gzip -1/-6/-12, each preset against its counterpart (Faster: -1, Normal: -6,"
    echo "Smaller: -9 and -12)."
    echo
    echo "| file | preset | level | XFL | MB/s | speed vs Normal | size | vs Normal | vs pigz | vs libdeflate-gzip |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    local name
    for name in text.tar bin.tar; do
        local plain="$corpus/$name" size
        size=$(stat -c %s "$plain")
        cp "$plain" "$scratch/$name"
        local normal_size="" normal_time=""
        local preset option level pigz_level ld_level
        for preset in Normal Faster Smaller; do
            case "$preset" in
                Faster) option=--fast; level=1; pigz_level=1; ld_level=1 ;;
                Normal) option=""; level=6; pigz_level=6; ld_level=6 ;;
                Smaller) option=--best; level=10; pigz_level=9; ld_level=12 ;;
            esac
            say "preset $preset on $name"
            local t
            # shellcheck disable=SC2086  # an empty option is no word
            t=$(median_seconds "$zwbench" pack $option "$scratch/$name")
            local out xfl pigz_size ld_size
            out=$(stat -c %s "$scratch/$name.gz")
            xfl=$(od -An -tu1 -j8 -N1 "$scratch/$name.gz" | tr -d ' ')
            pigz_size=$(pigz -p "$cores" -"$pigz_level" -c "$plain" | wc -c)
            ld_size=$(libdeflate-gzip -"$ld_level" -c "$plain" | wc -c)
            if [ "$preset" = Normal ]; then normal_size=$out; normal_time=$t; fi
            echo "| $name | $preset | $level | $xfl | $(mbps "$size" "$t") | $(ratio "$normal_time" "$t")x |" \
                "$out | $(ratio "$out" "$normal_size")x | $(ratio "$out" "$pigz_size")x (-$pigz_level) |" \
                "$(ratio "$out" "$ld_size")x (-$ld_level) |"
        done
        rm -f "$scratch/$name" "$scratch/$name.gz"
    done
    echo
}

# One busy program per core, each counting loop rounds for BUSY_SECONDS; prints the sum.
busy_rounds() {
    local i pids=() total=0
    for ((i = 0; i < cores; i++)); do
        python3 -c '
import sys, time
end = time.monotonic() + float(sys.argv[1])
n = 0
while time.monotonic() < end:
    for _ in range(10000):
        pass
    n += 1
print(n)' "$BUSY_SECONDS" >"$scratch/rounds.$i" &
        pids+=($!)
    done
    wait "${pids[@]}"
    for ((i = 0; i < cores; i++)); do total=$((total + $(cat "$scratch/rounds.$i"))); done
    rm -f "$scratch"/rounds.*
    echo "$total"
}

# Compresses FILE over and over for BUSY_SECONDS; prints MB/s.
pack_for_a_while() {
    local file="$1"; shift
    local size start now runs_done=0
    size=$(stat -c %s "$file")
    start=$(date +%s.%N)
    while :; do
        "$zwbench" pack "$@" "$file" >/dev/null
        runs_done=$((runs_done + 1))
        now=$(date +%s.%N)
        if [ "$(calc "$now - $start >= $BUSY_SECONDS")" = 1 ]; then break; fi
    done
    mbps "$((size * runs_done))" "$(calc "$now - $start")"
}

quiet() {
    local file="$scratch/text.tar"
    cp "$corpus/text.tar" "$file"
    say "quiet mode: alone"
    local alone_mbps quiet_mbps busy_alone busy_normal busy_quiet beside_normal beside_quiet
    alone_mbps=$(pack_for_a_while "$file")
    quiet_mbps=$(pack_for_a_while "$file" --background)
    say "quiet mode: a busy program on every core"
    busy_alone=$(busy_rounds)
    busy_rounds >"$scratch/busy.normal" &
    beside_normal=$(pack_for_a_while "$file")
    wait
    busy_normal=$(cat "$scratch/busy.normal")
    busy_rounds >"$scratch/busy.quiet" &
    beside_quiet=$(pack_for_a_while "$file" --background)
    wait
    busy_quiet=$(cat "$scratch/busy.quiet")
    rm -f "$file" "$file.gz" "$scratch"/busy.*
    echo "## Quiet mode"
    echo
    echo "\`zwbench pack\` on the text tar over and over for $BUSY_SECONDS s, normally and with"
    echo "\`--background\` (half the cores, the idle class), alone and beside a CPU-bound program on each"
    echo "of the $cores cores (Python loops counting rounds for $BUSY_SECONDS s). The busy program's"
    echo "rounds say what the compression leaves to others."
    echo
    echo "| | Zwingel MB/s | the busy program's rounds | of its rounds alone |"
    echo "|---|---:|---:|---:|"
    echo "| busy program alone | | $busy_alone | 1.000 |"
    echo "| Zwingel alone, normal | $alone_mbps | | |"
    echo "| Zwingel alone, background | $quiet_mbps | | |"
    echo "| both, Zwingel normal | $beside_normal | $busy_normal | $(ratio "$busy_normal" "$busy_alone") |"
    echo "| both, Zwingel background | $beside_quiet | $busy_quiet | $(ratio "$busy_quiet" "$busy_alone") |"
    echo
}

for part in $parts; do
    case "$part" in
        presets) presets ;;
        quiet) quiet ;;
        *) echo "choices.sh: no part '$part'" >&2; exit 2 ;;
    esac
done
