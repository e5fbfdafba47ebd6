#!/usr/bin/env bash
# Installs the peers the benchmark measures Zwingel against, the timing tools and the chart
# plotter, from Debian's packages. Idempotent: when everything is already there it prints nothing
# and touches nothing. Building Zwingel itself needs scripts/install-deps.sh as well.
set -euo pipefail

packages=(
  gzip pigz libdeflate-tools isal
  hyperfine time gnuplot-nox
  python3 tar
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

echo "install-bench-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
