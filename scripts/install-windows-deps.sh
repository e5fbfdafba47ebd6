#!/usr/bin/env bash
# Installs what cross-building Zwingel for Windows, making its installer (NSIS) and running its
# tests under Wine (with a German locale built from Debian's locale sources) needs, from Debian's
# packages. Idempotent: when everything is already there it prints nothing and touches nothing.
set -euo pipefail

# The same idempotent install as the Linux build's, with the cross compilers and Wine added, and
# for the real-window test (tests/windows/window.sh, on Xvfb with xdotool, from the Linux list)
# the keymap tool and the locale sources it builds its German and English locales from.
exec bash "$(dirname "$0")/install-deps.sh" \
  x11-xkb-utils \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  mingw-w64-tools libz-mingw-w64-dev wine wine64 fonts-wine \
  librsvg2-bin icoutils python3 nsis locales nasm make
