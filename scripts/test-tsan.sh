#!/usr/bin/env bash
# Builds the threaded parts of Zwingel (the gzip reader on both engines, the commands, the
# compression library, the fault and contention tests, zwbench) with ThreadSanitizer in a folder
# of its own and runs their tests. Any report fails the script, also one from a program that a
# test starts (zwbench, the fault tests' children): every report goes to a log file, and the
# script looks for them at the end. The window, the soak and the fuzz replays are left out (the
# window's tests drive the same commands from one thread); tests labelled `slow` are left to the
# normal build.
#
#   ZWINGEL_TSAN_BUILD_DIR  build folder (default: build-tsan at the top of the repo)
#   ZWINGEL_JOBS            parallel build and test jobs (default: the number of cores)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${ZWINGEL_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${ZWINGEL_JOBS:-$(nproc)}"
flags="-fsanitize=thread -fno-omit-frame-pointer -O1 -g"

# gcc: its ThreadSanitizer runtime is a shared library, so the fault tests' LD_PRELOAD layer
# still comes first for read/write/close, as in the AddressSanitizer build.
CC=gcc CXX=g++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DZWINGEL_BUILD_UI=OFF \
  -DZWINGEL_TEST_AREAS="platform;gzip;unpack;pack;folder_pack;fault" >/dev/null
cmake --build "$build" --parallel "$jobs"

logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
# A report ends its process with status 66, which no test expects from a child; it also goes to a
# file of its own. Some kernels randomise mappings more than this runtime copes with: run the
# tests with less address-space randomisation when setarch can give it.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:log_path=$logs/tsan:second_deadlock_stack=1"
launcher=()
if setarch "$(uname -m)" -R true 2>/dev/null; then launcher=(setarch "$(uname -m)" -R); fi

status=0
test_log="$build/ctest-output.log"
"${launcher[@]}" ctest --test-dir "$build" --output-on-failure --output-log "$test_log" \
  -j "$jobs" -LE slow || status=1

if compgen -G "$logs/*" >/dev/null; then
  echo "test-tsan: ThreadSanitizer reports:" >&2
  for report in "$logs"/*; do
    echo "==== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
if grep -E -n -A 20 'WARNING: ThreadSanitizer|ERROR: ThreadSanitizer|FATAL: ThreadSanitizer' "$test_log" >&2; then
  echo "test-tsan: ThreadSanitizer reports in the test output ($test_log)" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "test-tsan: all tests passed, no ThreadSanitizer reports"
exit "$status"
