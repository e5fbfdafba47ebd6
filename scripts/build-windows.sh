#!/usr/bin/env bash
# Cross-builds Zwingel for 64-bit Windows (the window zwingel.exe, zwbench.exe, vendrel.dll and the
# Windows test suites) with mingw-w64, into build-win/bin. Installs what it needs first.
#
#   ZWINGEL_WIN_BUILD_DIR  build folder (default: build-win at the top of the repo)
#   ZWINGEL_JOBS           parallel build jobs (default: the number of cores)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-windows-deps.sh

build="${ZWINGEL_WIN_BUILD_DIR:-$root/build-win}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build" --parallel "${ZWINGEL_JOBS:-$(nproc)}"
