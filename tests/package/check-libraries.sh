#!/usr/bin/env bash
# Every program and library in the unpacked package finds all the libraries it needs: the
# package's own ones inside the unpacked tree (not some copy elsewhere on the machine), and each
# system library in a Debian package that the package's Depends names; Depends also names the
# plugin Qt loads for the window's pictures.
#
#   check-libraries.sh DEB ROOT
set -euo pipefail
deb="$1" root="$(cd "$2" && pwd)"

# Depends as bare package names, alternatives included.
depends="$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g; s/:.*//')"

# The installed package owning a library path; ldd may report /lib/... where dpkg recorded
# /usr/lib/..., or the other way round.
owner_of() {
  local path="$1" candidate
  for candidate in "$path" "/usr${path#/usr}" "${path#/usr}"; do
    if dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1; then
      return 0
    fi
  done
  return 1
}

own_libraries="$(find "$root" -type f -name '*.so*' -printf '%f\n')"
status=0
checked=0
while IFS= read -r file; do
  readelf -h "$file" >/dev/null 2>&1 || continue
  checked=$((checked + 1))
  name="${file#"$root"/}"
  resolved="$(env -u LD_LIBRARY_PATH ldd "$file")"
  while IFS= read -r needed; do
    # ldd: "libx.so.1 => /path/libx.so.1 (0x...)" or, for the loader, "/path/ld.so (0x...)".
    path="$(awk -v n="$needed" '$1 == n && $2 == "=>" { print $3 } $1 ~ "/" n "$" { print $1 }' \
      <<<"$resolved" | head -n 1)"
    if [ -z "$path" ] || [ "$path" = "not" ]; then
      echo "check-libraries: $name: $needed not found" >&2
      status=1
    elif grep -qxF "$needed" <<<"$own_libraries"; then
      case "$path" in
        "$root"/*) ;;
        *) echo "check-libraries: $name: $needed found at $path, not in the package" >&2; status=1 ;;
      esac
    elif ! package="$(owner_of "$path")"; then
      echo "check-libraries: $name: $needed ($path) belongs to no Debian package" >&2
      status=1
    elif ! grep -qxF "$package" <<<"$depends"; then
      echo "check-libraries: $name: $needed comes from $package, which Depends does not name" >&2
      status=1
    fi
  done < <(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done < <(find "$root" -type f)

# Qt loads the SVG image plugin by itself, for the window's pictures: no NEEDED entry shows it.
if ! grep -qxF libqt6svg6 <<<"$depends"; then
  echo "check-libraries: Depends does not name libqt6svg6 (the window's SVG pictures)" >&2
  status=1
fi

if [ "$checked" -eq 0 ]; then
  echo "check-libraries: no program or library in $root" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "check-libraries: $checked files find all their libraries"
exit "$status"
