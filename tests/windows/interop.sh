#!/usr/bin/env bash
# zwbench.exe under Wine against Linux's gzip tools: files made by gzip, pigz and bgzip (several
# members, FEXTRA) decompress byte for byte; files zwbench.exe makes pass `gzip -t` and
# decompress with gzip to the source; its output is the same for 1, 2 and 4 threads.
#   interop.sh ZWBENCH_EXE WINE_LOADER
set -euo pipefail
zwbench="$1"
wine="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "interop: $*" >&2
  failures=$((failures + 1))
}
zw() { "$wine" "$zwbench" "$@"; }

# Text past two of vendrel's 4 MiB pieces, and some noise.
{
  for i in $(seq 1 120000); do echo "Zeile $i: Zwingel packt Dateien schnell und sicher, Grüße"; done
  head -c 2000000 /dev/urandom
} >"$scratch/source.bin"

# name, the command that makes "$scratch/<name>.gz" from source.bin
makers=(
  "gzip:gzip -6 -c source.bin"
  "gzip-no-name:gzip -n -c source.bin"
  "pigz:pigz -p 2 -c source.bin"
  "bgzip:bgzip -c source.bin"
  "members:(gzip -c source.bin; gzip -1 -c source.bin)"
)
for maker in "${makers[@]}"; do
  name="${maker%%:*}"
  mkdir "$scratch/$name"
  (cd "$scratch" && eval "${maker#*:}") >"$scratch/$name/file.gz"
  if [ "$name" = members ]; then cat "$scratch/source.bin" "$scratch/source.bin" >"$scratch/expected"
  else cp "$scratch/source.bin" "$scratch/expected"; fi
  # gzip stores the name "source.bin"; with -n (and bgzip) the gzip file's name without .gz.
  if ! zw unpack "$scratch/$name/file.gz"; then fail "$name: zwbench.exe unpack failed"; continue; fi
  out="$scratch/$name/source.bin"
  [ -e "$out" ] || out="$scratch/$name/file"
  cmp -s "$out" "$scratch/expected" || fail "$name: output differs"
done

for threads in 1 2 4; do
  mkdir "$scratch/t$threads"
  cp "$scratch/source.bin" "$scratch/t$threads/source.bin"
  touch -d @1700000000 "$scratch/t$threads/source.bin"  # the header's MTIME is the same
  zw --threads "$threads" pack "$scratch/t$threads/source.bin" || fail "pack on $threads threads failed"
  gzip -t "$scratch/t$threads/source.bin.gz" || fail "gzip -t refuses the file from $threads threads"
  gzip -dc "$scratch/t$threads/source.bin.gz" | cmp -s - "$scratch/source.bin" ||
    fail "gzip -d gives other bytes ($threads threads)"
done
cmp -s "$scratch/t1/source.bin.gz" "$scratch/t2/source.bin.gz" || fail "1 and 2 threads differ"
cmp -s "$scratch/t1/source.bin.gz" "$scratch/t4/source.bin.gz" || fail "1 and 4 threads differ"
# The stored name is the source's, as UTF-8.
[ "$(gzip -lN "$scratch/t1/source.bin.gz" | awk 'NR==2 {print $4}')" = "$scratch/t1/source.bin" ] ||
  fail "stored name is not the source's"

[ "$failures" -eq 0 ] && echo "interop: all files agree"
exit "$failures"
