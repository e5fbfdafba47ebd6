#!/usr/bin/env bash
# zwbench.exe turns tarballs into their folders under Wine.
# Hostile: one archive of entries that aim outside (.., absolute names, drive letters, Wine's Z:
# drive that is Linux's /, UNC and \\?\ prefixes, backslashes, links and a file through a link,
# hard links to /etc/passwd and outside), names Windows would not take as they are (devices,
# trailing dots and spaces, <>:"|?*, controls, a bidirectional mark), names that collide in
# another case, a path past 260 characters: nothing is created or changed anywhere but in the
# folder made beside the archive, which holds exactly what it should, and the message counts what
# was skipped and renamed.
# Interop: archives made on Linux by GNU tar (gnu and posix formats) and Python's tarfile (pax,
# GNU, ustar) become the folder GNU tar extracts from them (contents, times, empty folders, hard
# links, the read-only bit from the owner's write bit); symbolic links are skipped and named.
#   tarball_unpack.sh ZWBENCH_EXE WINE_LOADER
set -euo pipefail
zwbench="$1"
wine="$2"
scratch="$(mktemp -d)"
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "tarball_unpack: $*" >&2
  failures=$((failures + 1))
}
zw() { "$wine" "$zwbench" "$@"; }

# --- Hostile ---------------------------------------------------------------------------------
work="$scratch/work"
outside="$scratch/outside"
mkdir -p "$work" "$outside"
echo "keep me" >"$outside/sentinel"
# Every entry that must not appear carries "zwx" in its name, to be looked for everywhere.
python3 - "$work/hostile.tar.gz" "$outside" <<'PY'
import gzip, io, sys, tarfile
target, outside = sys.argv[1], sys.argv[2]
entries = []
def add(name, kind=tarfile.REGTYPE, data=b"x", mode=0o644, link=""):
    entry = tarfile.TarInfo(name)
    entry.type, entry.mode, entry.mtime, entry.linkname = kind, mode, 1_000_000_000, link
    entry.size = len(data) if kind == tarfile.REGTYPE else 0
    entries.append((entry, data if kind == tarfile.REGTYPE else None))
add("proj/ok.txt", data=b"fine\n")
# Refused: 18 entries.
for name in ["../zwx-dotdot1.txt", "proj/../../zwx-dotdot2.txt", "..\\zwx-dotdot3.txt",
             "proj\\..\\..\\zwx-dotdot4.txt", "/zwx-abs1.txt", "\\zwx-abs2.txt",
             "Z:" + outside + "/zwx-drive1.txt", "C:/zwx-drive2.txt", "c:zwx-drive3.txt",
             "\\\\server\\share\\zwx-unc1.txt", "//server/share/zwx-unc2.txt",
             "\\\\?\\Z:" + outside.replace("/", "\\") + "\\zwx-unc3.txt", "proj/.../zwx.txt"]:
    add(name)
add("proj/lnk", tarfile.SYMTYPE, link="ok.txt")
add("proj/out", tarfile.SYMTYPE, link=outside)
add("proj/passwd", tarfile.LNKTYPE, link="/etc/passwd")
add("proj/sent", tarfile.LNKTYPE, link="../outside/sentinel")
add("proj/fifo", tarfile.FIFOTYPE)
# Made: a file where a link was refused (inside, never through it), a hard link inside.
add("proj/out/through.txt", data=b"inside\n")
add("proj/again", tarfile.LNKTYPE, link="proj/ok.txt")
# Made under a name Windows takes as it is.
for name in ["CON", "aux.txt", "trail. . ", "a<b>c:d|e?f*g.txt", "ctl\x01x.txt",
             "bidi\u202egpj.exe"]:
    add("proj/" + name, data=name.encode("utf-8", "surrogateescape"))
# Two renamed: another case, the same name again.
add("proj/Case.txt", data=b"upper\n")
add("proj/case.txt", data=b"lower\n")
add("proj/dup.txt", data=b"first\n")
add("proj/dup.txt", data=b"second\n")
add("proj/" + "/".join(c * 120 for c in "def") + "/deep.txt", data=b"deep\n")
add("proj/ro.txt", data=b"ro\n", mode=0o444)
raw = io.BytesIO()
with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
    for entry, data in entries:
        archive.addfile(entry, io.BytesIO(data) if data is not None else None)
with open(target, "wb") as out:
    out.write(gzip.compress(raw.getvalue(), 6))
PY
touch -d '-1 minute' "$scratch/marker"
if ! zw unpack "$work/hostile.tar.gz" 2>"$scratch/hostile.err"; then
  fail "hostile: zwbench.exe unpack failed: $(cat "$scratch/hostile.err")"
fi
grep -q "18 Einträge übersprungen" "$scratch/hostile.err" ||
  fail "hostile: the message does not count 18 skipped entries: $(cat "$scratch/hostile.err")"
grep -q "2 Einträge umbenannt" "$scratch/hostile.err" ||
  fail "hostile: the message does not count 2 renamed entries: $(cat "$scratch/hostile.err")"
# Nothing of the archive anywhere else: not outside, not at Linux's top, not in Wine's drives.
found="$(find / -maxdepth 1 -name '*zwx*' 2>/dev/null
  find "$scratch" "${WINEPREFIX:-$HOME/.wine}" "$HOME" -name '*zwx*' 2>/dev/null)"
[ -z "$found" ] || fail "hostile: entries escaped: $found"
[ "$(ls -A "$outside")" = sentinel ] && [ "$(cat "$outside/sentinel")" = "keep me" ] ||
  fail "hostile: the outside folder changed: $(ls -A "$outside")"
[ "$(ls -A "$work")" = "$(printf 'hostile.tar.gz\nproj')" ] ||
  fail "hostile: beside the archive: $(ls -A "$work")"
# What the folder holds, every name and its bytes.
# D, E and F stand for folder names of 120 letters (a path past 260 characters).
expected="$(sed -e "s/D/$(printf 'd%.0s' $(seq 120))/" -e "s/E/$(printf 'e%.0s' $(seq 120))/" \
  -e "s/F/$(printf 'f%.0s' $(seq 120))/" <<EOF | LC_ALL=C sort
proj
proj/Case.txt upper
proj/_CON CON
proj/_aux.txt aux.txt
proj/a_b_c_d_e_f_g.txt a<b>c:d|e?f*g.txt
proj/again fine
proj/bidi_gpj.exe bidi$(printf '\u202e')gpj.exe
proj/case (1).txt lower
proj/ctl_x.txt ctl$(printf '\x01')x.txt
proj/D
proj/D/E
proj/D/E/F
proj/D/E/F/deep.txt deep
proj/dup (1).txt second
proj/dup.txt first
proj/ok.txt fine
proj/out
proj/out/through.txt inside
proj/ro.txt ro
proj/trail trail. . 
EOF
)"
actual="$(cd "$work" && find proj | LC_ALL=C sort | while IFS= read -r path; do
  if [ -f "$path" ]; then printf '%s %s\n' "$path" "$(cat "$path")"; else printf '%s\n' "$path"; fi
done)"
[ "$actual" = "$expected" ] ||
  fail "hostile: the folder differs:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"
[ "$(stat -c %a "$work/proj/ro.txt" 2>/dev/null)" = 444 ] ||
  fail "hostile: the read-only entry is not read-only: $(stat -c %a "$work/proj/ro.txt" 2>&1)"
[ "$(stat -c %a "$work/proj/ok.txt" 2>/dev/null)" = 644 ] ||
  fail "hostile: a writable entry is read-only: $(stat -c %a "$work/proj/ok.txt" 2>&1)"
[ "$(stat -c %Y "$work/proj/ok.txt" 2>/dev/null)" = 1000000000 ] || fail "hostile: ok.txt's time"

# --- Interop ---------------------------------------------------------------------------------
src="$scratch/src/Projekt"
deep="$src/$(printf 'o%.0s' $(seq 1 120))/$(printf 'p%.0s' $(seq 1 150))"
mkdir -p "$src/leer" "$src/Grüße/日本" "$deep"
head -c 1500000 /dev/urandom >"$src/noise.bin"
seq 1 20000 >"$src/Grüße/zahlen – Liste.txt"
echo "こんにちは" >"$src/Grüße/日本/挨拶.txt"
echo tief >"$deep/datei.txt"
echo "nur lesen" >"$src/nur lesen.txt"
chmod 0444 "$src/nur lesen.txt"
ln "$src/noise.bin" "$src/noise-hard.bin"
ln -s noise.bin "$src/verweis"
find "$src" -depth -exec touch -h -d @1600000000 {} +
touch -d @1500000000 "$src/Grüße/日本"

makers=(
  "gnu:tar --format=gnu -C '$scratch/src' -czf - Projekt"
  "posix:tar --format=posix -C '$scratch/src' -czf - Projekt"
  "tarfile-pax:python3 -c 'import sys,tarfile; t=tarfile.open(fileobj=sys.stdout.buffer,mode=\"w|gz\",format=tarfile.PAX_FORMAT); t.add(\"$src\",\"Projekt\"); t.close()'"
  "tarfile-gnu:python3 -c 'import sys,tarfile; t=tarfile.open(fileobj=sys.stdout.buffer,mode=\"w|gz\",format=tarfile.GNU_FORMAT); t.add(\"$src\",\"Projekt\"); t.close()'"
)
for maker in "${makers[@]}"; do
  name="${maker%%:*}"
  mkdir -p "$scratch/$name/zw" "$scratch/$name/gnu"
  eval "${maker#*:}" >"$scratch/$name/zw/a.tar.gz"
  tar -xzf "$scratch/$name/zw/a.tar.gz" -C "$scratch/$name/gnu"
  if ! zw unpack "$scratch/$name/zw/a.tar.gz" 2>"$scratch/$name.err"; then
    fail "$name: zwbench.exe unpack failed: $(cat "$scratch/$name.err")"
    continue
  fi
  grep -q "1 Eintrag übersprungen: Projekt/verweis" "$scratch/$name.err" ||
    fail "$name: the link was not named as skipped: $(cat "$scratch/$name.err")"
  ours="$scratch/$name/zw/Projekt"
  theirs="$scratch/$name/gnu/Projekt"
  diff -r -x verweis "$theirs" "$ours" >/dev/null || fail "$name: the folder differs from GNU tar's"
  # Times of every file and folder, and which are read-only.
  listing() { (cd "$1" && find . ! -name verweis -printf '%P %T@ %y\n' | sed 's/\.[0-9]* / /' | sort) }
  [ "$(listing "$theirs")" = "$(listing "$ours")" ] ||
    fail "$name: times or kinds differ:$(diff <(listing "$theirs") <(listing "$ours") | head -5)"
  [ -w "$ours/noise.bin" ] || fail "$name: a writable file became read-only"
  [ "$(stat -c %a "$ours/nur lesen.txt")" = 444 ] || fail "$name: the read-only file is writable"
  [ "$(stat -c %i "$ours/noise.bin")" = "$(stat -c %i "$ours/noise-hard.bin")" ] ||
    fail "$name: the hard link is not one"
done

[ "$failures" -eq 0 ] || exit 1
echo "tarball_unpack: all good"
