#!/usr/bin/env bash
# Builds the Windows core (scripts/build-windows.sh) and runs its suites under Wine, headless, in
# a scratch Wine prefix and home that are removed afterwards. The Wine server is kept running for
# the whole run (each test program would otherwise start and stop one) and stopped at the end.
#
#   ZWINGEL_WIN_BUILD_DIR  build folder (default: build-win at the top of the repo)
#   ZWINGEL_LINUX_ZWBENCH  a Linux zwbench to compare zwbench.exe's output with (default: one
#                          built in the build folder's linux/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${ZWINGEL_WIN_BUILD_DIR:-$root/build-win}"
# The Linux zwbench that zwbench.exe's output is compared with: the one named (scripts/test.sh
# passes its fresh build's), else one built here without window and tests.
linux_zwbench="${ZWINGEL_LINUX_ZWBENCH:-}"
if [ -z "$linux_zwbench" ]; then
  bash scripts/install-windows-deps.sh
  cmake -S . -B "$build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZWINGEL_BUILD_UI=OFF \
    -DZWINGEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build/linux" --target zwbench --parallel "${ZWINGEL_JOBS:-$(nproc)}" >/dev/null
  linux_zwbench="$build/linux/bench/zwbench"
fi
ZWINGEL_LINUX_ZWBENCH="$linux_zwbench" bash scripts/build-windows.sh

scratch="$(mktemp -d)"
export WINEPREFIX="$scratch/prefix" HOME="$scratch/home"
mkdir -p "$HOME" "$WINEPREFIX"
# No window, no debug noise, no menu entries or desktop files, no Mono or Gecko installers.
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
wineserver="$(command -v wineserver64 || true)"
[ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64
[ -n "$wineserver" ] || wineserver="$(command -v wineserver)"
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader="$(command -v wine64 || command -v wine)"

stop() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT

# The persistent server first, so that making the prefix and every test program use it.
"$wineserver" -p
"$loader" wineboot --init >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --output-log "$build/ctest-output.log" -j "$(nproc)"
