#!/usr/bin/env bash
# zwingel.exe's console side under Wine, without a window: --test checks each file and prints one
# line per file (exit status 0 when all are in order, 1 otherwise), a name with spaces and umlauts
# included, with the choices' options too; --test without a file and an unknown option are usage
# errors (status 2); --help lists the options; --version.
#   console.sh ZWINGEL_EXE WINE_LOADER
set -euo pipefail
zwingel="$1"
wine="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# English texts, and UTF-8 for the names Wine hands over.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

failures=0
fail() {
  echo "console: $*" >&2
  failures=$((failures + 1))
}
# Runs zwingel.exe; its standard output in $out, standard error in $err, status in $status.
run() {
  status=0
  "$wine" "$zwingel" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  out="$(tr -d '\r' <"$scratch/out")"
  err="$(tr -d '\r' <"$scratch/err")"
}

echo "Grüße aus Zwingel" | gzip -c >"$scratch/ok.gz"
cp "$scratch/ok.gz" "$scratch/mit Leer äöü.gz"
head -c 1000 /dev/urandom >"$scratch/bad.gz"

run --test "$scratch/ok.gz" "$scratch/mit Leer äöü.gz"
[ "$status" -eq 0 ] || fail "--test on intact files: status $status"
expected="$scratch/ok.gz: OK
$scratch/mit Leer äöü.gz: OK"
[ "$out" = "$expected" ] || fail "--test on intact files printed: $out"

run --test "$scratch/ok.gz" "$scratch/bad.gz"
[ "$status" -eq 1 ] || fail "--test with a bad file: status $status"
grep -qx "$scratch/bad.gz: The file is not a gzip file." <<<"$out" ||
  fail "--test with a bad file printed: $out"
[ -z "$(ls "$scratch" | grep -v -x -e ok.gz -e bad.gz -e 'mit Leer äöü.gz' -e out -e err)" ] ||
  fail "--test left files behind: $(ls "$scratch")"

# The choices' options are taken with --test: a check heeds only --background (fewer readers at
# the lowest priority), the same verdicts; nothing is compressed, stored or moved to the trash.
run --test --best --trash --background "$scratch/ok.gz" "$scratch/bad.gz"
[ "$status" -eq 1 ] && [ "$(head -n 1 <<<"$out")" = "$scratch/ok.gz: OK" ] &&
  grep -qx "$scratch/bad.gz: The file is not a gzip file." <<<"$out" ||
  fail "--test with the choices' options: status $status, printed: $out $err"
[ -e "$scratch/ok.gz" ] && [ -e "$scratch/bad.gz" ] || fail "--test --trash moved a file"
"$wine" reg query 'HKCU\Software\Zwingel' >/dev/null 2>&1 && fail "--test stored the choices"

run --help
grep -q -- "--background" <<<"$out" || fail "--help does not list --background: $out"

run --test
[ "$status" -eq 2 ] || fail "--test without a file: status $status"
grep -q "needs a FILE" <<<"$err" || fail "--test without a file said: $err"

run --bogus "$scratch/ok.gz"
[ "$status" -eq 2 ] || fail "unknown option: status $status"
grep -q "unknown option --bogus" <<<"$err" || fail "unknown option said: $err"
[ -e "$scratch/ok.gz.gz" ] && fail "unknown option still worked on the file"

run --version
[ "$status" -eq 0 ] && grep -qx "zwingel [0-9.]*" <<<"$out" || fail "--version: $status $out"

[ "$failures" -eq 0 ] && echo "console: all checks passed"
exit "$((failures > 0))"
