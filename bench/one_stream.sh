#!/usr/bin/env bash
# Decompressing gzip files of one deflate stream (gzip -6) on 2, 4, 8 and all cores: zwbench
# unpack --keep-tar (this build, and a baseline build when given: a tarball's data is written as
# its .tar, one file, so that the tar layer, which keeps its stream on one thread, is not what is
# timed), igzip -d on one core and the write floor (cat of the plain file into the same tmpfs). Rounds are interleaved (every command once, then
# again), each pinned with taskset; the table gives MB/s of output from the median time.
#
#   bench/one_stream.sh [--runs N] [--cores "2 4 8 15"] ZWBENCH [BASELINE] -- FILE.gz...
#
# The files should lie in tmpfs (/dev/shm). Each is decompressed once first to get its plain size.
set -euo pipefail

runs=5
cores_list=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --cores) cores_list="$2"; shift 2 ;;
        *) break ;;
    esac
done
zwbench="$1"; shift
baseline=""
if [ "$1" != "--" ]; then baseline="$1"; shift; fi
[ "$1" = "--" ] && shift
all=$(nproc)
[ -n "$cores_list" ] || cores_list="2 4 8 $all"

times=$(mktemp)
trap 'rm -f "$times"' EXIT

timed() {  # label, then the command; appends "label seconds"
    local label="$1"; shift
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$label $(echo "$end - $start" | bc)" >>"$times"
}

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $all cores," \
     "$(free -g | awk '/Mem:/ {print $2}') GiB; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for gz in "$@"; do
    plain="${gz%.gz}"
    name=$(basename "$plain")
    rm -f "$plain"
    gzip -dc "$gz" >"$plain"
    size=$(stat -c %s "$plain")
    floor="$plain.floor"
    for round in $(seq "$runs"); do
        timed "$name floor" sh -c "cat '$plain' > '$floor'"; rm -f "$floor"
        timed "$name igzip1" sh -c "taskset -c 0 igzip -d -c '$gz' > '$floor'"; rm -f "$floor"
        mv "$plain" "$plain.keep"
        for c in $cores_list; do
            mask="0-$((c - 1))"
            timed "$name zw$c" taskset -c "$mask" "$zwbench" unpack --keep-tar "$gz"; rm -f "$plain"
            if [ -n "$baseline" ]; then
                timed "$name base$c" taskset -c "$mask" "$baseline" unpack --keep-tar "$gz"; rm -f "$plain"
            fi
        done
        mv "$plain.keep" "$plain"
    done
    echo "$name $size" >>"$times.sizes"
    rm -f "$plain"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$times" "$times.sizes" "$cores_list" "${baseline:+yes}" <<'EOF'
import statistics, sys
times, sizes, cores, has_base = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4] == "yes"
size = dict(l.split() for l in open(sizes))
by = {}
for line in open(times):
    name, label, t = line.split()
    by.setdefault((name, label), []).append(float(t))
def rate(name, label):
    if (name, label) not in by: return "-"
    return "%d" % (int(size[name]) / statistics.median(by[(name, label)]) / 1e6)
head = "| file (gzip -6) | igzip, 1 core | " + " | ".join(
    "Zwingel %s cores%s" % (c, " (before)" if has_base else "") for c in cores) + " | write floor |"
print(head)
print("|" + "---|" * (3 + len(cores)))
for name in size:
    cells = []
    for c in cores:
        cell = rate(name, "zw" + c)
        if has_base: cell += " (%s)" % rate(name, "base" + c)
        cells.append(cell)
    print("| %s (%d MB) | %s | %s | %s |" % (name, int(size[name]) / 1e6, rate(name, "igzip1"),
                                            " | ".join(cells), rate(name, "floor")))
EOF
rm -f "$times.sizes"
