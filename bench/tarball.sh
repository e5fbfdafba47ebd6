#!/usr/bin/env bash
# Tarballs both ways, measured against GNU tar with gzip and with pigz, in interleaved rounds:
#   unpack  `zwbench unpack X.tar.gz` against `tar -xzf` and `tar -I pigz -xf`, each pinned with
#           taskset to 1, 2, 4 and all cores, for a source tree (/usr/include and /usr/share/doc:
#           tens of thousands of small files) and for a folder of a few large files (the corpus),
#           both archives made by `tar czf`, extracted into memory (tmpfs) and onto the disk;
#   pack    `zwbench pack FOLDER` against `tar -I "pigz -6 -p N" -cf`, the same core sets and file
#           systems, time and size; the folder of large files against `zwbench pack` of each of
#           its files alone (all cores);
#   memory  peak RSS (/usr/bin/time) of both directions for the two folders and for one of
#           200,000 small entries.
# Called by bench/run.sh (`bench/run.sh --tarball`, and at the end of a full run), also alone;
# writes one markdown section to standard output, a line per timed run to standard error.
#
#   bench/tarball.sh ZWBENCH CORPUS_DIR RUNS [PARTS]
# PARTS: any of "unpack pack memory" (default all). Environment: ZWINGEL_BENCH_MEMORY (the tmpfs
# scratch folder's parent, default /dev/shm), ZWINGEL_BENCH_DISK (the disk's, default the folder
# of ZWBENCH: the build folder), ZWINGEL_BENCH_MANY (entries of the many-entries archive,
# default 200000), ZWINGEL_BENCH_RAW (a file that keeps every timed run: part, row, tool,
# round, seconds, bytes), ZWINGEL_BENCH_BEFORE (another zwbench, e.g. of the commit before a
# change: its unpack runs in the same rounds and gets its own columns).
set -euo pipefail
zwbench="$(realpath "$1")"
corpus="$2"
runs="$3"
parts="${4:-unpack pack memory}"
memory_root="${ZWINGEL_BENCH_MEMORY:-/dev/shm}"
disk_root="${ZWINGEL_BENCH_DISK:-$(dirname "$zwbench")}"
many="${ZWINGEL_BENCH_MANY:-200000}"
before="${ZWINGEL_BENCH_BEFORE:+$(realpath "$ZWINGEL_BENCH_BEFORE")}"
cores="$(nproc)"
core_sets=(0 0-1 0-3 "0-$((cores - 1))")
[ "$cores" -ge 4 ] || core_sets=(0 "0-$((cores - 1))")

say() { printf '== %s\n' "$*" >&2; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# (slowest - fastest) / median of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.0f%%", 100 * (v[NR] - v[1]) / m }'; }
count() { taskset -c "$1" nproc; }

mem="$(mktemp -d "$memory_root/zwingel-tarball.XXXXXX")"
disk="$(mktemp -d "$disk_root/zwingel-tarball.XXXXXX")"
trap 'rm -rf "$mem" "$disk"' EXIT
raw="${ZWINGEL_BENCH_RAW:-$mem/raw.tsv}"  # part, row, tool, round, seconds, bytes
: >"$raw"
cut -d' ' -f1-3 /proc/loadavg >"$mem/load-start"

# Wall seconds of one command, its output thrown away; a failure stops the benchmark, since a
# tool that did not do the work must not get a time.
seconds() {
    local start end
    start=$EPOCHREALTIME
    if ! "$@" >/dev/null 2>"$mem/err"; then
        say "failed: $* ($(tail -c 300 "$mem/err"))"
        exit 1
    fi
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
# The median of one tool's seconds (or bytes, column 6) on one row.
med() { awk -F'\t' -v p="$1" -v r="$2" -v t="$3" -v c="${4:-5}" '$1 == p && $2 == r && $3 == t { print $c }' "$raw" | median; }
# The median over the rounds of one tool's seconds over another's in the same round (a load that
# comes and goes falls on both sides of each ratio); column 6 for bytes.
pair() {
    awk -F'\t' -v p="$1" -v r="$2" -v a="$3" -v b="$4" -v c="${5:-5}" '
        $1 == p && $2 == r && $3 == a { x[$4] = $c }
        $1 == p && $2 == r && $3 == b { y[$4] = $c }
        END { for (k in x) if (k in y) print x[k] / y[k] }' "$raw" | median |
        awk '{ printf "%.2f", $1 }'
}
spr() { awk -F'\t' -v p="$1" -v r="$2" -v t="$3" '$1 == p && $2 == r && $3 == t { print $5 }' "$raw" | spread; }
record() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$raw"; say "$*"; }
# Every run starts with nothing of an earlier one waiting to be written (on the disk, the last
# run's writeback would otherwise land in the next one's time).
settle() { sync; }

# ---------------------------------------------------------------- the folders and archives

# The source tree as a folder (usr/include, usr/share/doc) and the large files' folder, in $1.
make_folders() {
    mkdir -p "$1/tree/usr/share" "$1/large/large"
    cp -a /usr/include "$1/tree/usr/"
    cp -a /usr/share/doc "$1/tree/usr/share/"
    cp "$corpus/text.tar" "$corpus/bin.tar" "$corpus/random.bin" "$1/large/large/"
}
say "making the folders and archives in $mem and $disk"
make_folders "$mem"
make_folders "$disk"
tar -czf "$mem/tree.tar.gz" -C "$mem/tree" usr
tar -czf "$mem/large.tar.gz" -C "$mem/large" large
cp "$mem/tree.tar.gz" "$mem/large.tar.gz" "$disk/"
tree_entries=$(tar -tzf "$mem/tree.tar.gz" | wc -l)
tree_bytes=$(du -sb --apparent-size "$mem/tree/usr" | cut -f1)
large_bytes=$(du -sb --apparent-size "$mem/large/large" | cut -f1)
settle

# ---------------------------------------------------------------- unpack

# The archive NAME (tree or large) extracted in $fs by TOOL on CORES; its output folder is removed
# before the next run, untimed.
unpack_once() {
    local fs="$1" name="$2" tool="$3" set="$4" base out
    base="$([ "$fs" = memory ] && echo "$mem" || echo "$disk")"
    out="$base/x-$tool"
    rm -rf "$out" && mkdir -p "$out"
    settle
    case "$tool" in
        zwingel | before)
            cp -l "$base/$name.tar.gz" "$out/"
            local program="$zwbench"
            [ "$tool" = zwingel ] || program="$before"
            seconds taskset -c "$set" "$program" unpack "$out/$name.tar.gz" ;;
        tar) seconds taskset -c "$set" tar -xzf "$base/$name.tar.gz" -C "$out" ;;
        pigz) seconds taskset -c "$set" tar -I pigz -xf "$base/$name.tar.gz" -C "$out" ;;
        tar-sync)
            # shellcheck disable=SC2016  # the inner sh expands them
            seconds taskset -c "$set" sh -c 'tar -xzf "$1" -C "$2" && sync -f "$2"' sh "$base/$name.tar.gz" "$out" ;;
    esac
}

unpack_part() {
    local fs name set round tool t tools
    # Once, untimed: Zwingel's folder holds what tar's does (save the links that point outside the
    # tree, which Zwingel leaves out and names).
    for name in tree large; do
        unpack_once memory "$name" zwingel "${core_sets[-1]}" >/dev/null
        unpack_once memory "$name" tar "${core_sets[-1]}" >/dev/null
        local top=usr
        [ "$name" = large ] && top=large
        if ! diff -r --no-dereference "$mem/x-tar/$top" "$mem/x-zwingel/$top" >"$mem/diff" 2>&1; then
            if grep -v "^Only in $mem/x-tar/" "$mem/diff" | grep -q .; then
                say "zwbench unpack wrote something else than tar for $name:"; head "$mem/diff" >&2; exit 1
            fi
        fi
        unpack_left_out[$name]=$(grep -c "^Only in $mem/x-tar/" "$mem/diff" || true)
    done
    for ((round = 1; round <= runs; round++)); do
        for fs in memory disk; do
            for name in tree large; do
                for set in "${core_sets[@]}"; do
                    # Each round starts with another tool, so none always runs first after a sync.
                    # On the disk also tar with the one flush Zwingel makes (syncfs of that file
                    # system), which tar alone leaves to the kernel after its time.
                    tools=(zwingel tar pigz)
                    [ "$fs" = memory ] || tools+=(tar-sync)
                    [ -z "$before" ] || tools+=(before)
                    local k
                    for k in "${!tools[@]}"; do
                        tool=${tools[$(((k + round) % ${#tools[@]}))]}
                        t=$(unpack_once "$fs" "$name" "$tool" "$set")
                        record unpack "$fs $name $(count "$set")" "$tool" "$round" "$t" 0
                    done
                done
            done
        done
    done
    rm -rf "$mem"/x-* "$disk"/x-*
}

unpack_report() {
    echo "### Extracting a tarball"
    echo
    echo "\`zwbench unpack X.tar.gz\` against \`tar -xzf X.tar.gz\` and \`tar -I pigz -xf X.tar.gz\`, all three"
    echo "pinned with taskset to the cores named, in memory (tmpfs) and on the disk ($(findmnt -n -o FSTYPE --target "$disk"))."
    echo "The tree: /usr/include and /usr/share/doc, $tree_entries entries, $((tree_bytes / 1000000)) MB;"
    echo "the large files: text.tar, bin.tar and random.bin of the corpus, $((large_bytes / 1000000)) MB."
    echo "Both archives made by \`tar czf\` (gzip -6, one member). Zwingel flushes the tree to the"
    echo "disk (one syncfs) before it moves it to its name; tar writes without flushing, so on the disk"
    echo "its writeback is not in its time: \"tar + syncfs\" is \`tar -xzf\` followed by \`sync -f\` on"
    echo "the output (the same flush). Before every run \`sync\`, untimed. Seconds: medians of $runs"
    echo "interleaved rounds; ratios: medians of the rounds' ratios. The goal: at most 0.5 x tar -xzf"
    echo "and 0.8 x tar -I pigz on 2 cores and more, below 1 x both on one."
    local head="| archive | file system | cores | Zwingel s | tar -xzf s | tar -I pigz s | x tar -xzf | x pigz | goal | tar + syncfs s | x tar + syncfs | spread Z / tar / pigz |"
    local rule="|---|---|---:|---:|---:|---:|---:|---:|---|---:|---:|---|"
    if [ -n "$before" ]; then
        echo "\"Before\": the zwbench in ZWINGEL_BENCH_BEFORE (an earlier build), in the same rounds; \"x tar (before)\" its"
        echo "ratio to tar -xzf, \"x before\" Zwingel's ratio to it."
        head+=" before s | x tar (before) | x before |"
        rule+="---:|---:|---:|"
    fi
    echo
    echo "$head"
    echo "$rule"
    local fs name set n row z t p rt rp goal
    for name in tree large; do
        for fs in memory disk; do
            for set in "${core_sets[@]}"; do
                n=$(count "$set")
                row="$fs $name $n"
                z=$(med unpack "$row" zwingel); t=$(med unpack "$row" tar); p=$(med unpack "$row" pigz)
                rt=$(pair unpack "$row" zwingel tar); rp=$(pair unpack "$row" zwingel pigz)
                local ts="" rts=""
                if [ "$fs" = disk ]; then
                    ts=$(med unpack "$row" tar-sync); rts=$(pair unpack "$row" zwingel tar-sync)
                fi
                if [ "$n" -eq 1 ]; then
                    goal=$(awk -v a="$rt" -v b="$rp" 'BEGIN { print (a < 1 && b < 1) ? "yes" : "no" }')
                else
                    goal=$(awk -v a="$rt" -v b="$rp" 'BEGIN { print (a <= 0.5 && b <= 0.8) ? "yes" : "no" }')
                fi
                local extra=""
                [ -z "$before" ] || extra=" $(med unpack "$row" before) | $(pair unpack "$row" before tar) | $(pair unpack "$row" zwingel before) |"
                echo "| $name | $fs | $n | $z | $t | $p | $rt | $rp | $goal | $ts | $rts |" \
                    "$(spr unpack "$row" zwingel) / $(spr unpack "$row" tar) / $(spr unpack "$row" pigz) |$extra"
            done
        done
    done
    echo
    echo "Zwingel's folders hold what tar's do, checked with \`diff -r\`, but for the links that point"
    echo "outside the tree, which it leaves out and names: ${unpack_left_out[tree]} in the tree, ${unpack_left_out[large]} in the large files."
    echo
}

# ---------------------------------------------------------------- pack

pack_part() {
    local fs base set n round k t zs ps tools=(zwingel pigz)
    for ((round = 1; round <= runs; round++)); do
        for fs in memory disk; do
            base="$([ "$fs" = memory ] && echo "$mem" || echo "$disk")"
            for set in "${core_sets[@]}"; do
                n=$(count "$set")
                for k in 0 1; do
                    rm -f "$base/tree/usr.tar.gz" "$base/pigz.tar.gz"
                    settle
                    if [ "${tools[$(((k + round) % 2))]}" = zwingel ]; then
                        t=$(seconds taskset -c "$set" "$zwbench" pack "$base/tree/usr")
                        record pack "$fs $n" zwingel "$round" "$t" "$(stat -c %s "$base/tree/usr.tar.gz")"
                    else
                        t=$(seconds taskset -c "$set" tar -C "$base/tree" -I "pigz -6 -p $n" -cf "$base/pigz.tar.gz" usr)
                        record pack "$fs $n" pigz "$round" "$t" "$(stat -c %s "$base/pigz.tar.gz")"
                    fi
                done
            done
            # The large files: the folder, then each file alone, the same cores (all).
            rm -f "$base/large/large.tar.gz"
            settle
            t=$(seconds "$zwbench" pack "$base/large/large")
            record pack-large "$fs" folder "$round" "$t" "$(stat -c %s "$base/large/large.tar.gz")"
            rm -f "$base/large/large.tar.gz"
            local alone=0 bytes=0 file
            for file in text.tar bin.tar random.bin; do
                settle
                t=$(seconds "$zwbench" pack "$base/large/large/$file")
                alone=$(awk -v a="$alone" -v b="$t" 'BEGIN { printf "%.3f", a + b }')
                bytes=$((bytes + $(stat -c %s "$base/large/large/$file.gz")))
                rm -f "$base/large/large/$file.gz"
            done
            record pack-large "$fs" alone "$round" "$alone" "$bytes"
        done
    done
    rm -f "$mem/pigz.tar.gz" "$disk/pigz.tar.gz" "$mem/tree/usr.tar.gz" "$disk/tree/usr.tar.gz"
}

pack_report() {
    echo "### Packing a folder"
    echo
    echo "\`zwbench pack usr\` (the tree above as a folder) against \`tar -I \"pigz -6 -p N\" -cf\`, both"
    echo "pinned to the same N cores (Zwingel's Normal preset is level 6); the archive goes beside the"
    echo "folder, in memory and on the disk. Zwingel's archive is pax with names in order and no"
    echo "owners, tar's GNU format in the folder's order. Seconds and bytes: medians of $runs interleaved"
    echo "rounds; x time: the median of the rounds' ratios. The goal: at most 0.8 x the time, at most"
    echo "1.005 x the size."
    echo
    echo "| file system | cores | Zwingel s | tar + pigz s | x time | Zwingel bytes | tar + pigz bytes | x size | goal | spread Z / pigz |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---|---|"
    local fs set n row z p zs ps rt rs goal
    for fs in memory disk; do
        for set in "${core_sets[@]}"; do
            n=$(count "$set")
            row="$fs $n"
            z=$(med pack "$row" zwingel); p=$(med pack "$row" pigz)
            zs=$(med pack "$row" zwingel 6); ps=$(med pack "$row" pigz 6)
            rt=$(pair pack "$row" zwingel pigz); rs=$(ratio3 "$zs" "$ps")
            goal=$(awk -v a="$rt" -v b="$rs" 'BEGIN { print (a <= 0.8 && b <= 1.005) ? "yes" : "no" }')
            echo "| $fs | $n | $z | $p | $rt | $zs | $ps | $rs | $goal | $(spr pack "$row" zwingel) / $(spr pack "$row" pigz) |"
        done
    done
    echo
    echo "The large files' folder (\`zwbench pack large\`) against \`zwbench pack\` of each of its three"
    echo "files alone, one after another (the sum of their times and sizes), all cores; the goal: within 10 %."
    echo
    echo "| file system | folder s | files alone s | x time | folder bytes | files bytes | x size | goal |"
    echo "|---|---:|---:|---:|---:|---:|---:|---|"
    local f a fb ab
    for fs in memory disk; do
        f=$(med pack-large "$fs" folder); a=$(med pack-large "$fs" alone)
        fb=$(med pack-large "$fs" folder 6); ab=$(med pack-large "$fs" alone 6)
        rt=$(pair pack-large "$fs" folder alone)
        goal=$(awk -v a="$rt" 'BEGIN { print (a <= 1.10) ? "yes" : "no" }')
        echo "| $fs | $f | $a | $rt | $fb | $ab | $(ratio3 "$fb" "$ab") | $goal |"
    done
    echo
}

# ---------------------------------------------------------------- memory

# Peak RSS in MB of one command (with its children), run once.
peak_mb() {
    if ! /usr/bin/time -f %M -o "$mem/rss" "$@" >/dev/null 2>"$mem/err"; then
        say "failed: $* ($(tail -c 300 "$mem/err"))"; exit 1
    fi
    awk '{ v = $1 } END { printf "%.0f", v / 1024 }' "$mem/rss"
}

memory_part() {
    # The many entries: 1,000 folders of small files, each file its own few bytes.
    say "making $many small files"
    python3 - "$mem/many/many" "$many" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "d%04d" % (i % 1000))
    if i < 1000:
        os.makedirs(folder)
    with open(os.path.join(folder, "f%06d.txt" % i), "w") as f:
        f.write("entry %d\n" % i)
PY
    tar -czf "$mem/many.tar.gz" -C "$mem/many" many
    local name folder
    for name in tree large many; do
        local top=usr
        [ "$name" = large ] && top=large
        [ "$name" = many ] && top=many
        rm -rf "$mem/m" && mkdir -p "$mem/m" && cp -l "$mem/$name.tar.gz" "$mem/m/"
        mem_unpack[$name]=$(peak_mb "$zwbench" unpack "$mem/m/$name.tar.gz")
        rm -rf "$mem/m" && mkdir -p "$mem/m"
        mem_tar[$name]=$(peak_mb tar -xzf "$mem/$name.tar.gz" -C "$mem/m")
        rm -rf "$mem/m" && mkdir -p "$mem/m"
        mem_pigz[$name]=$(peak_mb tar -I pigz -xf "$mem/$name.tar.gz" -C "$mem/m")
        rm -rf "$mem/m"
        folder="$mem/$name/$top"
        mem_pack[$name]=$(peak_mb "$zwbench" pack "$folder")
        rm -f "$folder.tar.gz"
        mem_pigz_pack[$name]=$(peak_mb tar -C "$mem/$name" -I "pigz -6" -cf "$mem/p.tar.gz" "$top")
        rm -f "$mem/p.tar.gz"
    done
    mem_entries[tree]=$tree_entries
    mem_entries[large]=$(tar -tzf "$mem/large.tar.gz" | wc -l)
    mem_entries[many]=$(tar -tzf "$mem/many.tar.gz" | wc -l)
    rm -rf "$mem/many" "$mem/many.tar.gz"
}

memory_report() {
    echo "### Peak memory"
    echo
    echo "Peak RSS (\`/usr/bin/time\`, MB) of one run of each, all cores, in memory (tmpfs). \"many\" is a"
    echo "folder of 1,000 folders holding $many files of a few bytes each."
    echo
    echo "| folder | entries | zwbench unpack | tar -xzf | tar -I pigz -xf | zwbench pack | tar -I pigz -cf |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    local name
    for name in tree large many; do
        echo "| $name | ${mem_entries[$name]} | ${mem_unpack[$name]} | ${mem_tar[$name]} | ${mem_pigz[$name]} | ${mem_pack[$name]} | ${mem_pigz_pack[$name]} |"
    done
    echo
}

declare -A unpack_left_out mem_unpack mem_tar mem_pigz mem_pack mem_pigz_pack mem_entries
for part in $parts; do
    case "$part" in
        unpack) unpack_part ;;
        pack) pack_part ;;
        memory) memory_part ;;
        *) echo "tarball.sh: no part '$part'" >&2; exit 2 ;;
    esac
done

echo "## Tarballs"
echo
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $cores cores"
echo "($(uname -r)), a machine shared with other work: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "($(cat "$mem/load-start" 2>/dev/null || echo "?") at the start). $(tar --version | head -n 1); $(pigz --version 2>&1 | head -n 1)."
echo
for part in unpack pack memory; do
    case " $parts " in *" $part "*) "${part}_report" ;; esac
done
