#!/usr/bin/env bash
# zwbench.exe under Wine writes the same bytes as the Linux zwbench, for one thread up to eight,
# twelve, sixteen and the default (all cores), on text and on binaries: both systems compress on the same engine
# (libdeflate) in the same pieces, so a file packed on either is the same file.
#   same_bytes.sh ZWBENCH_EXE LINUX_ZWBENCH BINARY WINE_LOADER
# BINARY: a file of machine code to take the binaries from (the build's own test programs).
set -euo pipefail
zwbench_exe="$1"
zwbench="$2"
binary="$3"
wine="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

readonly KIB=1024
readonly MIB=$((1024 * KIB))
# Nine and a half of vendrel's 4 MiB pieces, so that past four threads every one has a piece
# and more than one piece is in flight per thread at eight.
readonly SIZE=$((38 * MIB))

failures=0
fail() {
  echo "same_bytes: $*" >&2
  failures=$((failures + 1))
}

# Text: numbered lines with words that repeat at varying distances.
python3 - "$scratch/text" "$SIZE" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(28)
words = "Zwingel packt Dateien schnell und sicher Grüße aus der Werkstatt".split()
with open(path, "w", encoding="utf-8") as f:
    n = 0
    while f.tell() < size:
        n += 1
        f.write(f"{n:08d} " + " ".join(rng.choice(words) for _ in range(rng.randint(3, 14))) + "\n")
PY
truncate -s "$SIZE" "$scratch/text"
# Binaries: the test program repeated up to the size, with one changed byte per copy so that the
# copies do not only match each other.
: >"$scratch/binary"
copy=0
while [ "$(stat -c %s "$scratch/binary")" -lt "$SIZE" ]; do
  copy=$((copy + 1))
  { printf '%08d' "$copy"; cat "$binary"; } >>"$scratch/binary"
done
truncate -s "$SIZE" "$scratch/binary"

for name in text binary; do
  for threads in 1 2 3 4 5 6 7 8 12 16 default; do
    args=()
    [ "$threads" = default ] || args=(--threads "$threads")
    for side in linux windows; do
      mkdir -p "$scratch/$side"
      cp "$scratch/$name" "$scratch/$side/$name"
      touch -d @1700000000 "$scratch/$side/$name"  # the header's MTIME is the same
    done
    "$zwbench" "${args[@]}" pack "$scratch/linux/$name" ||
      fail "$name: Linux pack on $threads threads failed"
    "$wine" "$zwbench_exe" "${args[@]}" pack "$scratch/windows/$name" ||
      fail "$name: zwbench.exe pack on $threads threads failed"
    if ! cmp "$scratch/linux/$name.gz" "$scratch/windows/$name.gz"; then
      fail "$name: the Windows and Linux files differ ($threads threads)"
    fi
    gzip -dc "$scratch/windows/$name.gz" | cmp -s - "$scratch/$name" ||
      fail "$name: the Windows file does not decompress to the source ($threads threads)"
    rm -rf "$scratch/linux" "$scratch/windows"
  done
done

[ "$failures" -eq 0 ] || exit 1
