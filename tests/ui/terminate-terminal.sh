#!/usr/bin/env bash
# The programs without a window, ended by SIGTERM, SIGHUP or SIGINT in the middle of a large file:
# zwbench pack and unpack must leave nothing of their output, and zwingel --test and zwbench test
# must stop without a verdict for the file; each ends with 128 + the signal's number.
#   terminate-terminal.sh ZWINGEL ZWBENCH
set -euo pipefail
zwingel="$(realpath "$1")"
zwbench="$(realpath "$2")"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# Incompressible for packing; for unpacking and checking, a 2 GB text (numbers) in 32 gzip members, which
# takes seconds to decode on any machine and little room on disk.
head -c $((256 * 1024 * 1024)) /dev/urandom >gross.bin
seq 1 8000000 | gzip -1 >member.gz
for _ in $(seq 32); do cat member.gz; done >gross.txt.gz
rm member.gz

fail() { echo "terminate-terminal: $*" >&2; cat "$work/log" >&2 || true; ls -la "$work" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.05; done
}
leftovers() { find "$work" -mindepth 1 ! -name gross.bin ! -name gross.txt.gz ! -name log -printf '%f\n'; }
begun() { [ -n "$(leftovers)" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# run NAME SIGNAL WAIT PROGRAM...: starts PROGRAM, waits until its output appears (WAIT=output) or
# a moment (WAIT=moment), sends SIGNAL, and checks the exit status and that nothing was left.
run() {
  local name="$1" signal="$2" until="$3"; shift 3
  "$@" >"$work/log" 2>&1 &
  pid=$!
  if [ "$until" = output ]; then
    wait_for 30 begun || fail "$name: no output appeared"
  else
    sleep 0.3
  fi
  ended && fail "$name: the program ended before the signal; make its file larger"
  kill -"$signal" "$pid"
  wait_for 30 ended || fail "$name: the program did not end"
  local status=0
  wait "$pid" || status=$?
  pid=""
  local expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || fail "$name: exit status $status, not $expected"
  [ -z "$(leftovers)" ] || fail "$name: left $(leftovers)"
}

for signal in TERM HUP INT; do
  run "zwbench pack, $signal" "$signal" output "$zwbench" pack gross.bin
  run "zwbench unpack, $signal" "$signal" output "$zwbench" unpack gross.txt.gz
done
run "zwbench test" TERM moment "$zwbench" test gross.txt.gz
run "zwingel --test" TERM moment "$zwingel" --test gross.txt.gz gross.txt.gz
# A check stopped half-way has no verdict: no line says the file is in order (or is not).
if [ -s "$work/log" ]; then fail "zwingel --test printed a verdict"; fi
echo "terminate-terminal: every signal stopped the command and left nothing"
