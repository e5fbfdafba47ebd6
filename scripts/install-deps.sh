#!/usr/bin/env bash
# Installs what building, running and testing Zwingel needs, from Debian's packages, and any
# further packages named on the command line (the benchmark names its own).
# Idempotent: when everything is already there it prints nothing and touches nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libdeflate-dev libisal-dev libgtest-dev googletest
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-translations-l10n
  qt6-tools-dev qt6-l10n-tools
  clang libclang-rt-14-dev
  gzip pigz tabix
  libarchive-dev libarchive-tools busybox
  xvfb xauth xdotool x11-utils openbox xterm
  at-spi2-core python3-pyatspi dbus-daemon python3-dbus python3-gi qt6-gtk-platformtheme
  dpkg-dev lintian desktop-file-utils file
  "$@"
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

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
