#!/usr/bin/env bash
# The package holds exactly the expected files under /usr, with the expected modes (the program
# and the service menu executable, everything else read-only), all owned by root, and folders
# that are 0755.
#
#   check-contents.sh DEB PRIVATE_LIBDIR     (PRIVATE_LIBDIR relative to /usr, e.g. lib/zwingel)
set -euo pipefail
deb="$1" libdir="$2"

expected="$(sort <<EOF_LIST
-rwxr-xr-x usr/bin/zwingel
-rw-r--r-- usr/$libdir/libvendrel.so
-rw-r--r-- usr/share/applications/zwingel.desktop
-rwxr-xr-x usr/share/kio/servicemenus/zwingel-komprimieren.desktop
-rwxr-xr-x usr/share/kio/servicemenus/zwingel-pruefen.desktop
-rw-r--r-- usr/share/icons/hicolor/scalable/apps/zwingel.svg
-rw-r--r-- usr/share/man/man1/zwingel.1.gz
-rw-r--r-- usr/share/doc/zwingel/copyright
-rw-r--r-- usr/share/doc/zwingel/changelog.gz
-rw-r--r-- usr/share/lintian/overrides/zwingel
EOF_LIST
)"

# dpkg-deb -c: mode owner size date time ./path [-> target]
listing="$(dpkg-deb -c "$deb")"
actual="$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' <<<"$listing" | sort)"

status=0
if [ "$expected" != "$actual" ]; then
  echo "check-contents: files differ from the expected list (< expected, > in the package):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  status=1
fi
if odd="$(awk '$2 != "root/root"' <<<"$listing")" && [ -n "$odd" ]; then
  echo "check-contents: not owned by root/root:" >&2
  echo "$odd" >&2
  status=1
fi
if odd="$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$listing")" && [ -n "$odd" ]; then
  echo "check-contents: folders without mode 0755:" >&2
  echo "$odd" >&2
  status=1
fi
if odd="$(awk '$6 !~ /^\.\/usr\// && $6 != "./"' <<<"$listing")" && [ -n "$odd" ]; then
  echo "check-contents: entries outside /usr:" >&2
  echo "$odd" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "check-contents: $(wc -l <<<"$actual") files as expected"
exit "$status"
