#!/usr/bin/env bash
# Packing a folder into .tar.gz, measured against its peers, interleaved run by run:
#   1. a source tree (a copy of /usr/include and /usr/share/doc): `zwbench pack` against
#      `tar -I "pigz -6 -p N" -cf`, both pinned to the same N cores (1, 2, 4 and all), time and
#      size as ratios (Zwingel / pigz);
#   2. a folder of a few large files: `zwbench pack FOLDER` against `zwbench pack` of each file
#      alone, as a ratio of times.
# Prints one line per run and the median ratios. Not part of the tests.
#
#   bench/tarball.sh [ZWBENCH] [WORK]   ZWBENCH: default build/bench/zwbench; WORK: a scratch
#                                       folder (default /dev/shm/zwingel-tarball, tmpfs)
#   RUNS=N                              runs per row (default 5)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zwbench="${1:-$root/build/bench/zwbench}"
work="${2:-/dev/shm/zwingel-tarball}"
runs="${RUNS:-5}"
[ -x "$zwbench" ] || { echo "tarball.sh: no zwbench at $zwbench (build it first)" >&2; exit 2; }
command -v pigz >/dev/null || { echo "tarball.sh: pigz is needed (apt-get install pigz)" >&2; exit 2; }

mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
tree="$work/baum"
if [ ! -d "$tree" ]; then
  mkdir -p "$tree"
  cp -a /usr/include "$tree/" 2>/dev/null || true
  cp -a /usr/share/doc "$tree/" 2>/dev/null || true
fi
large="$work/gross"
mkdir -p "$large"
tar -cf "$large/baum.tar" -C "$work" baum
# The libraries' bytes until 200 MB; head's early end stops cat, which is no failure here.
{ find /usr/lib -type f -name '*.so*' -print0 2>/dev/null | xargs -0 cat 2>/dev/null || true; } |
  head -c 200000000 >"$large/bibliotheken.bin"
head -c 100000000 /dev/urandom >"$large/zufall.bin"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores; $(find "$tree" | wc -l) entries, $(du -sh "$tree" | cut -f1)"
all=$(($(nproc) - 1))
for cores in 0 0-1 0-3 "0-$all"; do
  n=$(taskset -c "$cores" nproc)
  times="" sizes=""
  for run in $(seq 1 "$runs"); do
    rm -f "$work/baum.tar.gz" "$work/pigz.tar.gz"
    zt=$(seconds taskset -c "$cores" "$zwbench" pack "$tree")
    pt=$(seconds taskset -c "$cores" tar -C "$work" -I "pigz -6 -p $n" -cf "$work/pigz.tar.gz" baum)
    zs=$(stat -c %s "$work/baum.tar.gz")
    ps=$(stat -c %s "$work/pigz.tar.gz")
    echo "tree, $n cores, run $run: zwingel ${zt}s ${zs} B, tar+pigz ${pt}s ${ps} B"
    times+="$(echo "scale=4; $zt / $pt" | bc)"$'\n'
    sizes+="$(echo "scale=4; $zs / $ps" | bc)"$'\n'
  done
  echo "tree, $n cores: time ratio $(median <<<"${times%$'\n'}"), size ratio $(median <<<"${sizes%$'\n'}")"
done

times=""
for run in $(seq 1 "$runs"); do
  rm -f "$work/gross.tar.gz" "$large"/*.gz
  ft=$(seconds "$zwbench" pack "$large")
  alone=0
  for file in "$large"/*; do
    case "$file" in *.gz) continue ;; esac
    t=$(seconds "$zwbench" pack "$file")
    alone=$(echo "$alone + $t" | bc)
  done
  rm -f "$large"/*.gz
  echo "large files, run $run: folder ${ft}s, each file alone ${alone}s"
  times+="$(echo "scale=4; $ft / $alone" | bc)"$'\n'
done
echo "large files: time ratio (folder / files alone) $(median <<<"${times%$'\n'}")"
