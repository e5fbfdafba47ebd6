#!/usr/bin/env bash
# Makes the Debian package of a built tree the way the README says (cpack -G DEB) into OUT as
# OUT/zwingel.deb, and unpacks it into OUT/root for the checks that follow. Nothing is installed
# on the machine.
#
#   make-deb.sh CPACK CPACK_CONFIG OUT
set -euo pipefail
cpack="$1" config="$2" out="$3"

rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" -G DEB --config "$config" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  echo "make-deb: cpack failed" >&2
  exit 1
fi
shopt -s nullglob
debs=("$out"/zwingel_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "make-deb: expected one zwingel_*.deb in $out, found ${#debs[@]}" >&2
  exit 1
fi
mv "${debs[0]}" "$out/zwingel.deb"
dpkg-deb -x "$out/zwingel.deb" "$out/root"
echo "make-deb: $(basename "${debs[0]}") unpacked into $out/root"
