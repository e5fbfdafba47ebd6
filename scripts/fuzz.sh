#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# in their own folder and runs each for a bounded time, starting from the seed corpus in
# tests/fuzz/corpus. A crash, a leak, a sanitizer report or a broken rule of a target fails the
# script; the input that did it is kept under the build folder's artifacts/.
#
#   FUZZ_SECONDS            seconds per target (default 15)
#   FUZZ_TARGETS            targets to run (default: gzip_read unpack vendrel deflate_walk inflate
#                           deflate_engines tarball chunked_inflate)
#   ZWINGEL_FUZZ_BUILD_DIR  build folder (default: build-fuzz at the top of the repo)
#   FUZZ_SKIP_BUILD=1       run the programs already built there
#   ZWINGEL_JOBS            parallel build jobs (default: the number of cores)
#
# New inputs that reach new code are kept in the build folder's corpus/, so later runs go on from
# there. tests/fuzz/fuzz-long.sh runs the targets for hours.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${ZWINGEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-15}"
read -r -a targets <<<"${FUZZ_TARGETS:-gzip_read unpack vendrel deflate_walk inflate deflate_engines tarball chunked_inflate}"

# Instrument everything for coverage and the sanitizers; only the fuzz programs link libFuzzer.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g"
if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DZWINGEL_BUILD_UI=OFF -DZWINGEL_FUZZ=ON >/dev/null
  cmake --build "$build" --parallel "${ZWINGEL_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" >/dev/null
fi

seeds_for() {
  case "$1" in
    vendrel) echo "$root/tests/fuzz/corpus/vendrel" ;;
    deflate_walk) echo "$root/tests/fuzz/corpus/deflate" ;;
    inflate|chunked_inflate) echo "$root/tests/fuzz/corpus/inflate" ;;
    deflate_engines) echo "$root/tests/fuzz/corpus/engines" ;;
    tarball) echo "$root/tests/fuzz/corpus/tar" ;;
    *) echo "$root/tests/fuzz/corpus/gzip" ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
mkdir -p "$build/artifacts" "$build/logs"
failed=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus"
  # The first folder receives new inputs; the seed folder is only read.
  if "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$corpus" "$(seeds_for "$target")" >"$log" 2>&1; then
    runs="$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo '?')"
    cov="$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -Eo 'cov: [0-9]+ ft: [0-9]+' || echo '?')"
    echo "fuzz: $target: ${seconds}s, $runs runs, $cov, corpus $(ls "$corpus" | wc -l) files"
  else
    failed=1
    echo "fuzz: $target FAILED; log $log; inputs:" >&2
    ls -1 "$build/artifacts/$target-"* >&2 2>/dev/null || true
    tail -n 60 "$log" >&2
  fi
done
exit "$failed"
