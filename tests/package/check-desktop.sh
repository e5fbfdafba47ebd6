#!/usr/bin/env bash
# The desktop files as the package installs them: desktop-file-validate finds nothing in them,
# the application entry hands the chosen files to the program and makes it a handler for gzip
# files, tarballs among them (and only those: never for folders, which would make it the
# program that opens them), the service menus' actions do the same for any file and folder
# (compress) and for gzip files (check), and every name a desktop shows is English with a German translation.
#
#   check-desktop.sh ROOT
set -euo pipefail
root="$1"
entry="$root/usr/share/applications/zwingel.desktop"
menus="$root/usr/share/kio/servicemenus"
pack_menu="$menus/zwingel-komprimieren.desktop"
test_menu="$menus/zwingel-pruefen.desktop"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0

fail() {
  echo "check-desktop: $*" >&2
  status=1
}

validate() {
  local report
  report="$(desktop-file-validate "$1" 2>&1)" || true
  [ -z "$report" ] || fail "desktop-file-validate on $2:"$'\n'"$report"
}

validate "$entry" "the application entry"

# desktop-file-validate knows only the types of the freedesktop standard; a KDE service menu is
# type Service, which makes it reject the keys every service menu has. Everything else is checked
# on a copy that calls itself an application.
for menu in "$pack_menu" "$test_menu"; do
  if ! grep -qx 'Type=Service' "$menu"; then
    fail "$(basename "$menu") is not of KDE's type Service"
  fi
  sed 's/^Type=Service$/Type=Application/' "$menu" >"$scratch/menu.desktop"
  validate "$scratch/menu.desktop" "$(basename "$menu")"
done
# Any file and any folder (which becomes FOLDER.tar.gz) can be compressed; the service menu is the
# way to a folder, the application entry never is (see the MIME cache below).
grep -qx 'MimeType=application/octet-stream;inode/directory;' "$pack_menu" ||
  fail "compressing is not offered for any file and any folder"
grep -qx 'MimeType=application/gzip;application/x-gzip;application/x-compressed-tar;' "$test_menu" ||
  fail "checking is not offered for gzip files (tarballs among them) only"

# Each Exec must pass the chosen files on (%F, %f, %U or %u), or "open with" starts an empty window.
for file in "$entry" "$pack_menu" "$test_menu"; do
  while IFS= read -r exec; do
    [[ "$exec" =~ ^Exec=zwingel\ (.*\ )?%[fFuU](\ |$) ]] || fail "$(basename "$file"): $exec passes no files"
  done < <(grep '^Exec=' "$file")
done

# Every text a desktop shows: an English default and a German translation, in each group.
for file in "$entry" "$pack_menu" "$test_menu"; do
  for key in Name GenericName Comment; do
    while IFS= read -r group; do
      body="$(awk -v g="$group" '/^\[/ { on = ($0 == g) } on' "$file")"
      grep -q "^$key=" <<<"$body" || continue
      [ "$key" = Name ] && [ "$group" = "[Desktop Entry]" ] && continue  # the program's own name
      grep -q "^$key\[de\]=" <<<"$body" || fail "$(basename "$file") $group: $key has no German translation"
      if grep -q "^$key=.*\(Mit \|komprimieren\|Werkzeug\|Dateien\)" <<<"$body"; then
        fail "$(basename "$file") $group: $key is not English: $(grep "^$key=" <<<"$body")"
      fi
    done < <(grep '^\[' "$file")
  done
done
grep -q '^Exec=zwingel --test-in-window %F$' "$entry" || fail "the entry has no check action"

# The file managers' "open with" comes from the MIME cache that update-desktop-database builds.
# Zwingel belongs there for gzip files; for every other file it is reached through the service
# menu or "open with another application", never offered as a handler for unknown files.
mkdir "$scratch/applications"
cp "$entry" "$scratch/applications/"
update-desktop-database "$scratch/applications"
while IFS=' ' read -r type wanted; do
  line="$(grep "^$type=" "$scratch/applications/mimeinfo.cache" || true)"
  if [ "$wanted" = yes ] && [[ "$line" != *zwingel.desktop* ]]; then
    fail "not a handler for $type"
  elif [ "$wanted" = no ] && [[ "$line" == *zwingel.desktop* ]]; then
    fail "offered as a handler for $type"
  fi
done <<'TYPES'
application/gzip yes
application/x-gzip yes
application/x-compressed-tar yes
inode/directory no
application/octet-stream no
text/plain no
TYPES

[ "$status" -eq 0 ] && echo "check-desktop: the three desktop files pass"
exit "$status"
