#!/usr/bin/env bash
# Builds Zwingel and starts it on this desktop. Installs what it needs first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

build="${ZWINGEL_BUILD_DIR:-$root/build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zwingel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Zwingel is built, but there is no display to show its window on (neither DISPLAY nor
WAYLAND_DISPLAY is set). Run this command from a desktop session, or over SSH with X
forwarding (ssh -X), or inside a virtual display:  xvfb-run -a scripts/run.sh
MSG
  exit 1
fi
exec "$build/ui/zwingel"
