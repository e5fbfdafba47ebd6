#!/usr/bin/env bash
# Cross-builds Zwingel for 64-bit Windows (the window zwingel.exe, zwbench.exe, vendrel.dll and the
# Windows test suites) with mingw-w64, into build-win/bin. Installs what it needs first, and builds
# libdeflate and ISA-L for Windows once (scripts/build-windows-libs.sh).
# The installer of the window, zwingel-<version>-setup.exe, is made beside bin (NSIS).
#
#   ZWINGEL_WIN_BUILD_DIR  build folder (default: build-win at the top of the repo)
#   ZWINGEL_JOBS           parallel build jobs (default: the number of cores)
#   ZWINGEL_LINUX_ZWBENCH  the Linux zwbench, which a test compares zwbench.exe's output with
#                          (scripts/test-windows.sh builds one; without it that test is left out)
#   ZWINGEL_DEFLATE        compression engine, libdeflate (default) or zlib
#   ZWINGEL_INFLATE        reading engine, isal (default) or zlib
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-windows-deps.sh

build="${ZWINGEL_WIN_BUILD_DIR:-$root/build-win}"
bash scripts/build-windows-libs.sh "$build"
linux_zwbench=()
if [ -n "${ZWINGEL_LINUX_ZWBENCH:-}" ]; then linux_zwbench=(-DZWINGEL_LINUX_ZWBENCH="$ZWINGEL_LINUX_ZWBENCH"); fi
# The engines are named, not left to the cache: a build folder made when the Windows build still
# had only zlib would otherwise keep it.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" "${linux_zwbench[@]}" \
  -DZWINGEL_DEFLATE="${ZWINGEL_DEFLATE:-libdeflate}" -DZWINGEL_INFLATE="${ZWINGEL_INFLATE:-isal}" \
  >/dev/null
cmake --build "$build" --parallel "${ZWINGEL_JOBS:-$(nproc)}"
