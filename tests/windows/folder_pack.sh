#!/usr/bin/env bash
# zwbench.exe packs a folder under Wine, and Linux's GNU tar extracts the archive to that folder:
# names in several scripts, a path past 260 characters, an empty folder, a read-only file (its
# write bits off), times; a link is left out and named (Windows shows a link as a reparse point,
# which the walk never enters; Wine shows a Unix link as what it points to, so here it is a link
# that loops, which the walk knows by its file id).
#   folder_pack.sh ZWBENCH_EXE WINE_LOADER
set -euo pipefail
zwbench="$1"
wine="$2"
scratch="$(mktemp -d)"
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "folder_pack: $*" >&2
  failures=$((failures + 1))
}

src="$scratch/Fotos"
long="$src/$(printf 'o%.0s' $(seq 1 120))/$(printf 'n%.0s' $(seq 1 150))"
mkdir -p "$src/2024" "$src/leer" "$long"
head -c 300000 /dev/urandom >"$src/2024/IMG_0412.jpg"
echo "Grüße" >"$src/Grüße – 日本.txt"
echo "nur lesen" >"$src/nur lesen.txt"
chmod 0444 "$src/nur lesen.txt"
echo tief >"$long/datei.txt"
ln -s . "$src/2024/schleife"
find "$src" -exec touch -h -d @1700000000 {} +

if ! "$wine" "$zwbench" pack "$src" 2>"$scratch/stderr"; then
  fail "zwbench.exe pack failed: $(cat "$scratch/stderr")"
else
  grep -q "2024/schleife" "$scratch/stderr" ||
    fail "the link was not named as left out: $(cat "$scratch/stderr")"
  mkdir "$scratch/aus"
  tar -xzf "$scratch/Fotos.tar.gz" -C "$scratch/aus" || fail "GNU tar could not extract the archive"
  listing="$(tar -tzf "$scratch/Fotos.tar.gz")"
  grep -q "schleife" <<<"$listing" && fail "the link went into the archive"
  rm "$src/2024/schleife"
  diff -r "$src" "$scratch/aus/Fotos" >/dev/null || fail "the extracted folder differs from the source"
  [ -d "$scratch/aus/Fotos/leer" ] || fail "the empty folder is missing"
  [ -w "$scratch/aus/Fotos/nur lesen.txt" ] && [ "$(id -u)" -ne 0 ] && fail "the read-only file became writable"
  mode="$(stat -c %a "$scratch/aus/Fotos/nur lesen.txt")"
  [ "$mode" = 444 ] || fail "the read-only file has mode $mode"
  time="$(stat -c %Y "$scratch/aus/Fotos/2024/IMG_0412.jpg")"
  [ "$time" = 1700000000 ] || fail "the file's time is $time"
  [ -f "$long/datei.txt" ] && [ -f "$scratch/aus/Fotos/${long#"$src/"}/datei.txt" ] ||
    fail "the long path is missing"
fi

[ "$failures" -eq 0 ] || exit 1
echo "folder_pack: all good"
