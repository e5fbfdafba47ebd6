#!/usr/bin/env bash
# Builds Zwingel and every test with AddressSanitizer and UndefinedBehaviorSanitizer (gcc) in a
# folder of its own and runs the tests. Any sanitizer report fails the script, also one from a
# program that a test starts (zwbench, the fault tests' children): every report goes to a log
# file, and the script looks for them at the end. Tests labelled `slow` (the 4 GiB ones) are left
# to the normal build.
#
#   ZWINGEL_ASAN_BUILD_DIR  build folder (default: build-asan at the top of the repo)
#   ZWINGEL_JOBS            parallel build and test jobs (default: the number of cores)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${ZWINGEL_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${ZWINGEL_JOBS:-$(nproc)}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g"
ui=OFF
[ -f ui/CMakeLists.txt ] && ui=ON

# gcc: its sanitizer runtime is a shared library, so the fault tests' LD_PRELOAD layer still
# comes first for read/write/close (clang links the runtime into each program, where its own
# interceptors would win). Debug keeps assertions on; -O1 in the flags keeps it fast enough.
CC=gcc CXX=g++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DZWINGEL_BUILD_UI="$ui" >/dev/null
cmake --build "$build" --parallel "$jobs"

logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
# A report ends its process with status 86, which no test expects from a child. AddressSanitizer
# also writes each report to a file of its own; UndefinedBehaviorSanitizer (in gcc's combined
# build) writes to standard error, which the full test log keeps.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:log_path=$logs/asan:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86:log_path=$logs/ubsan"
export QT_QPA_PLATFORM=offscreen

status=0
test_log="$build/ctest-output.log"
ctest --test-dir "$build" --output-on-failure --output-log "$test_log" -j "$jobs" -LE slow || status=1

if compgen -G "$logs/*" >/dev/null; then
  echo "test-sanitized: sanitizer reports:" >&2
  for report in "$logs"/*; do
    echo "==== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
if grep -E -n -A 20 'runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer' "$test_log" >&2; then
  echo "test-sanitized: sanitizer reports in the test output ($test_log)" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "test-sanitized: all tests passed, no sanitizer reports"
exit "$status"
