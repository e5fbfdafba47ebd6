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
# Work that lasts on one processor of any machine yet takes little room: 64 GB of zeros as a
# sparse file to compress (about a minute here), and 1 GB of zeros as one gzip member of 1 MB,
# 4 times over to decompress (4 GB written at the most) and 64 times over to check (64 GB read,
# nothing written; about 20 s here). Every program runs on one processor.
truncate -s 64G gross.bin
head -c $((1024 * 1024 * 1024)) /dev/zero | gzip -9 >member.gz
for _ in $(seq 4); do cat member.gz; done >gross.txt.gz
for _ in $(seq 64); do cat member.gz; done >lang.txt.gz
rm member.gz
# The last processor this test may use: the Wine tests take the first.
cpu="$(taskset -cp $$ | sed -E 's/.*[ ,-]//')"

fail() { echo "terminate-terminal: $*" >&2; cat "$work/log" >&2 || true; ls -la "$work" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...: polls until the command succeeds
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.05; done
}
leftovers() {
  find "$work" -mindepth 1 ! -name gross.bin ! -name gross.txt.gz ! -name lang.txt.gz ! -name log \
    -printf '%f\n'
}
begun() { [ -n "$(leftovers)" ]; }
# True once the program has read lang.txt.gz past its start (its file position, as the system
# shows it): the check is under way.
reading() {
  local fd
  for fd in /proc/"$pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$work/lang.txt.gz" ] || continue
    grep -qE '^pos:\s+[1-9]' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null && return 0
  done
  return 1
}
ended() { ! kill -0 "$pid" 2>/dev/null; }

# run NAME SIGNAL WAIT PROGRAM...: starts PROGRAM on one processor, waits until its output appears
# (WAIT=output) or it reads its file (WAIT=reading), sends SIGNAL, and checks the exit status and
# that nothing was left.
run() {
  local name="$1" signal="$2" until="$3"; shift 3
  taskset -c "$cpu" "$@" >"$work/log" 2>&1 &
  pid=$!
  if [ "$until" = output ]; then
    wait_for 30 begun || fail "$name: no output appeared"
  else
    wait_for 30 reading || fail "$name: the program did not read its file"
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
run "zwbench test" TERM reading "$zwbench" test lang.txt.gz
run "zwingel --test" TERM reading "$zwingel" --test lang.txt.gz lang.txt.gz
# A check stopped half-way has no verdict: no line says the file is in order (or is not).
if [ -s "$work/log" ]; then fail "zwingel --test printed a verdict"; fi
echo "terminate-terminal: every signal stopped the command and left nothing"
