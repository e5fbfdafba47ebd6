#!/usr/bin/env bash
# Checks that each Windows program or DLL named imports nothing but Windows' own DLLs and
# vendrel.dll: a zlib1.dll or libstdc++-6.dll import would work under Wine, which has them or
# finds them beside the compiler, and fail on a real Windows machine.
#   check-imports.sh OBJDUMP FILE...
set -euo pipefail
objdump="$1"
shift
allowed='^(kernel32|msvcrt|shell32|advapi32|user32|gdi32|comctl32|ole32|ntdll|ws2_32|bcrypt|vendrel)\.dll$'
status=0
for file in "$@"; do
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "$(basename "$file") imports $dll" >&2
      status=1
    fi
  done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
exit "$status"
