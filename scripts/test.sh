#!/usr/bin/env bash
# Builds Zwingel and runs every test. Installs what it needs first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

build="${ZWINGEL_BUILD_DIR:-$root/build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --output-log "$build/ctest-output.log" -j "$(nproc)"

# The Windows build (cross-built with mingw-w64, build-win/) and its suites under Wine; its
# output is compared with the zwbench just built.
ZWINGEL_LINUX_ZWBENCH="$build/bench/zwbench" bash scripts/test-windows.sh

# The same tests again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), the
# threaded suites under ThreadSanitizer (build-tsan/), then each fuzz target for a short while
# (build-fuzz/); each fails the run on any report or crash.
bash scripts/test-sanitized.sh
bash scripts/test-tsan.sh
bash scripts/fuzz.sh

# Every step above stops the script when something fails, so reaching this line means all passed.
total=0
for log in "$build/ctest-output.log" "${ZWINGEL_WIN_BUILD_DIR:-$root/build-win}/ctest-output.log" \
  "${ZWINGEL_ASAN_BUILD_DIR:-$root/build-asan}/ctest-output.log" \
  "${ZWINGEL_TSAN_BUILD_DIR:-$root/build-tsan}/ctest-output.log"; do
  count=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  total=$((total + ${count:-0}))
done
echo "tests: $total passed, 0 failed"
