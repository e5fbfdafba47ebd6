#!/usr/bin/env bash
# The installer under Wine, in a Wine prefix of its own (a fresh user profile, nothing else
# running in it), twice:
#  1. in German, where no program has claimed .gz files: installed silently (/S) and once more
#     over itself, as an update would be; the registry under HKCU changes by exactly the
#     expected keys and values and HKLM\Software not at all, exactly the expected files appear
#     (the program's files as built, its licence notices, the uninstaller, the Start-menu link to the program), the
#     check entry's command line from the registry runs on a good and a damaged .gz in a folder
#     with a space and umlauts; the program's choices are stored under HKCU\Software\Zwingel;
#     then the uninstaller, started as Apps & features would start it
#     silently, leaves the registry and the files as they were;
#  2. in English, where another program owns .gz files and has entries beside Zwingel's: the
#     same, with the English texts, the other program's default left alone, and its entries
#     still there after the uninstall (its folder entry too). Both install the folder entry.
# Wine does not merge HKCU\Software\Classes into what ShellExecuteEx sees, so a context-menu
# entry is run from its command line as Explorer would start it: %1 replaced by the file. The
# check entry asks for --test-in-window, which needs a display and someone to close its message;
# the test runs the same command line with --test, which checks the same way on the console.
#
#   installer.sh SETUP_EXE VERSION ZWINGEL_EXE VENDREL_DLL WINE_LOADER
set -euo pipefail
setup="$1"
version="$2"
zwingel="$3"
vendrel="$4"
wine="$5"
here="$(cd "$(dirname "$0")" && pwd)"
wineserver="$(dirname "$wine")/wineserver64"
[ -x "$wineserver" ] || wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"

scratch="$(mktemp -d)"
export WINEPREFIX="$scratch/prefix" HOME="$scratch/home"
mkdir -p "$HOME" "$WINEPREFIX"
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
finish() {
  "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" -w 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT

failures=0
fail() {
  echo "installer: $*" >&2
  failures=$((failures + 1))
}

# Wine takes its language from glibc's locale; Debian installs only C.UTF-8, so the German one
# is built here from Debian's locale sources.
mkdir "$scratch/locale"
localedef -i de_DE -f UTF-8 "$scratch/locale/de_DE.UTF-8" >/dev/null 2>&1 ||
  [ -e "$scratch/locale/de_DE.UTF-8/LC_MESSAGES" ] || {
  echo "installer: cannot build the locale de_DE.UTF-8 (Debian: locales)" >&2
  exit 1
}
export LOCPATH="$scratch/locale"
language=de_DE.UTF-8

# A Windows program in the round's language.
w() { LC_ALL="$language" timeout 120 "$wine" "$@"; }

# One Wine server for the whole run, so that not every program starts and stops its own.
"$wineserver" -p
w wineboot --init >/dev/null 2>&1
# Every Windows has these; a fresh Wine prefix has not.
w reg add 'HKCU\Software\Classes' /f >/dev/null
w reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f >/dev/null

user_dir="$(ls -d "$WINEPREFIX/drive_c/users/"* | grep -v /Public$ | head -n 1)"
user="${user_dir##*/}"
instdir="C:\\users\\$user\\AppData\\Local\\Programs\\Zwingel"
exe="$instdir\\zwingel.exe"
classes='HKEY_CURRENT_USER\Software\Classes'

# The state of the registry (HKCU, HKLM\Software) and of drive C:, as files named after $1.
# Wine's device manager lists the network cards under HKLM\Software at a moment of its own; those
# keys are left out.
snapshot() {
  w reg export HKCU "C:\\$1-hkcu.reg" /y >/dev/null
  w reg export 'HKLM\Software' "C:\\$1-hklm.reg" /y >/dev/null
  mv "$WINEPREFIX/drive_c/$1-hkcu.reg" "$scratch/"
  iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/$1-hklm.reg" |
    awk '/^\[/ { skip = /\\NetworkCards(\\|\])/ } !skip' >"$scratch/$1-hklm.reg"
  rm "$WINEPREFIX/drive_c/$1-hklm.reg"
  (cd "$WINEPREFIX/drive_c" && find . -path ./fixtures -prune -o -print | sort) >"$scratch/$1-files"
}

# What the install adds to HKCU. $1: the language's compress text, $2 its check text, $3 its
# type name, $4 "fresh" in a profile where no program has registered anything for .gz files or
# all files (the installer makes the keys on the way and claims .gz), "owned" where another has.
expected_registry() {
  local verb
  {
    if [ "$4" = fresh ]; then
      echo "+ [$classes\\.gz] @=\"Zwingel.gz\""
      echo "+ [$classes\\.gz]"
      echo "+ [$classes\\Applications]"
      echo "+ [$classes\\*]"
      echo "+ [$classes\\*\\shell]"
      echo "+ [$classes\\SystemFileAssociations]"
      echo "+ [$classes\\SystemFileAssociations\\.gz]"
      echo "+ [$classes\\SystemFileAssociations\\.gz\\shell]"
      echo "+ [$classes\\Directory]"
      echo "+ [$classes\\Directory\\shell]"
    fi
    echo "+ [$classes\\.gz\\OpenWithProgids]"
    echo "+ [$classes\\.gz\\OpenWithProgids] Zwingel.gz=hex(0):"
    echo "+ [$classes\\Zwingel.gz]"
    echo "+ [$classes\\Zwingel.gz] @=\"$3\""
    echo "+ [$classes\\Zwingel.gz\\DefaultIcon]"
    echo "+ [$classes\\Zwingel.gz\\DefaultIcon] @=\"$exe,0\""
    echo "+ [$classes\\Zwingel.gz\\shell]"
    echo "+ [$classes\\Zwingel.gz\\shell\\open]"
    echo "+ [$classes\\Zwingel.gz\\shell\\open\\command]"
    echo "+ [$classes\\Zwingel.gz\\shell\\open\\command] @=\"\"$exe\" \"%1\"\""
    echo "+ [$classes\\Applications\\zwingel.exe]"
    echo "+ [$classes\\Applications\\zwingel.exe] FriendlyAppName=\"Zwingel\""
    echo "+ [$classes\\Applications\\zwingel.exe\\DefaultIcon]"
    echo "+ [$classes\\Applications\\zwingel.exe\\DefaultIcon] @=\"$exe,0\""
    echo "+ [$classes\\Applications\\zwingel.exe\\SupportedTypes]"
    echo "+ [$classes\\Applications\\zwingel.exe\\SupportedTypes] .gz=\"\""
    echo "+ [$classes\\Applications\\zwingel.exe\\shell]"
    echo "+ [$classes\\Applications\\zwingel.exe\\shell\\open]"
    echo "+ [$classes\\Applications\\zwingel.exe\\shell\\open\\command]"
    echo "+ [$classes\\Applications\\zwingel.exe\\shell\\open\\command] @=\"\"$exe\" \"%1\"\""
    verb="$classes\\*\\shell\\Zwingel.komprimieren"
    echo "+ [$verb]"
    echo "+ [$verb] @=\"$1\""
    echo "+ [$verb] MUIVerb=\"$1\""
    echo "+ [$verb] Icon=\"$exe,0\""
    echo "+ [$verb] MultiSelectModel=\"Player\""
    echo "+ [$verb] AppliesTo=\"NOT System.FileExtension:=.gz\""
    echo "+ [$verb\\command]"
    echo "+ [$verb\\command] @=\"\"$exe\" \"%1\"\""
    verb="$classes\\SystemFileAssociations\\.gz\\shell\\Zwingel.pruefen"
    echo "+ [$verb]"
    echo "+ [$verb] @=\"$2\""
    echo "+ [$verb] MUIVerb=\"$2\""
    echo "+ [$verb] Icon=\"$exe,0\""
    echo "+ [$verb] MultiSelectModel=\"Player\""
    echo "+ [$verb\\command]"
    echo "+ [$verb\\command] @=\"\"$exe\" --test-in-window \"%1\"\""
    verb="$classes\\Directory\\shell\\Zwingel.komprimieren"
    echo "+ [$verb]"
    echo "+ [$verb] @=\"$1\""
    echo "+ [$verb] MUIVerb=\"$1\""
    echo "+ [$verb] Icon=\"$exe,0\""
    echo "+ [$verb] MultiSelectModel=\"Player\""
    echo "+ [$verb\\command]"
    echo "+ [$verb\\command] @=\"\"$exe\" \"%1\"\""
    local uninstall='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zwingel'
    echo "+ [$uninstall]"
    echo "+ [$uninstall] DisplayName=\"Zwingel\""
    echo "+ [$uninstall] DisplayVersion=\"$version\""
    echo "+ [$uninstall] Publisher=\"Zwingel\""
    echo "+ [$uninstall] DisplayIcon=\"$exe,0\""
    echo "+ [$uninstall] InstallLocation=\"$instdir\""
    echo "+ [$uninstall] UninstallString=\"\"$instdir\\uninstall.exe\"\""
    echo "+ [$uninstall] QuietUninstallString=\"\"$instdir\\uninstall.exe\" /S\""
    echo "+ [$uninstall] NoModify=dword:00000001"
    echo "+ [$uninstall] NoRepair=dword:00000001"
    echo "+ [$uninstall] EstimatedSize=dword:SIZE"
  } | LC_ALL=C sort
}

# A registry value's data as `reg query` shows it ($1 key, $2 value name; none: the default).
reg_value() {
  local select=(/ve)
  [ $# -ge 2 ] && select=(/v "$2")
  w reg query "$1" "${select[@]}" | tr -d '\r' | sed -n 's/^    .*    REG_[A-Z_]*    //p'
}

# Runs a command line as Windows would split it (quotes group, no escapes needed here); its
# standard output in $out, its status in $status.
run_command_line() {
  local words
  mapfile -t words < <(python3 -c 'import shlex, sys
for word in shlex.split(sys.argv[1].replace("\\", "\\\\")): print(word)' "$1")
  status=0
  out="$(w "${words[@]}" 2>"$scratch/err" | tr -d '\r')" || status=$?
}

# One install, its checks and the uninstall. $1: the round's name, $2 "fresh" or "owned" (as in
# expected_registry), then the texts of expected_registry, the check's word for an intact file,
# and how often the installer runs before the checks (twice: as an update over itself).
round() {
  local name="$1" profile="$2"
  snapshot "$name-before"
  local status run
  for run in $(seq "$7"); do
    status=0
    w "$setup" /S || status=$?
    [ "$status" -eq 0 ] || fail "$name: the installer ended with status $status"
  done
  snapshot "$name-installed"

  python3 "$here/reg_diff.py" "$scratch/$name-before-hkcu.reg" "$scratch/$name-installed-hkcu.reg" |
    sed 's/EstimatedSize=dword:[0-9a-f]*$/EstimatedSize=dword:SIZE/' >"$scratch/added"
  expected_registry "$3" "$4" "$5" "$profile" >"$scratch/expected"
  diff -u "$scratch/expected" "$scratch/added" >&2 ||
    fail "$name: the installer's registry entries differ from the expected ones (above)"
  python3 "$here/reg_diff.py" "$scratch/$name-before-hklm.reg" "$scratch/$name-installed-hklm.reg" \
    >"$scratch/machine"
  [ -s "$scratch/machine" ] && fail "$name: the installer changed HKLM\\Software: $(cat "$scratch/machine")"

  local local_dir="./users/$user/AppData/Local/Programs"
  printf '%s\n' "$local_dir" "$local_dir/Zwingel" "$local_dir/Zwingel/uninstall.exe" \
    "$local_dir/Zwingel/vendrel.dll" "$local_dir/Zwingel/zwingel.exe" \
    "$local_dir/Zwingel/licences.txt" \
    "./users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zwingel.lnk" |
    sort >"$scratch/expected"
  comm -13 "$scratch/$name-before-files" "$scratch/$name-installed-files" >"$scratch/added"
  diff -u "$scratch/expected" "$scratch/added" >&2 ||
    fail "$name: the installed files differ from the expected ones (above)"
  local installed="$WINEPREFIX/drive_c/${local_dir#./}/Zwingel"
  cmp -s "$zwingel" "$installed/zwingel.exe" || fail "$name: zwingel.exe is not the one built"
  cmp -s "$vendrel" "$installed/vendrel.dll" || fail "$name: vendrel.dll is not the one built"
  local holder
  for holder in "Jean-loup Gailly" "Eric Biggers" "Intel Corporation" "Tim Kientzle"; do
    grep -qF "$holder" "$installed/licences.txt" 2>/dev/null ||
      fail "$name: licences.txt lacks the notice of $holder"
  done
  local link="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zwingel.lnk"
  grep -qaF "$exe" "$link" 2>/dev/null || fail "$name: the Start-menu link does not lead to $exe"
  local size
  size="$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zwingel' EstimatedSize)"
  local kib=$(( ($(cat "$installed"/* | wc -c) + 1023) / 1024 ))
  [ $((size)) -ge $((kib - 4)) ] && [ $((size)) -le $((kib + 4)) ] ||
    fail "$name: EstimatedSize $size KiB for $kib KiB of files"

  # The check entry, as Explorer would start it on a file.
  local command
  command="$(reg_value "$classes\\SystemFileAssociations\\.gz\\shell\\Zwingel.pruefen\\command")"
  command="${command/--test-in-window/--test}"
  run_command_line "${command//%1/$fixtures_win\\gut.gz}"
  [ "$status" -eq 0 ] && [ "$out" = "$fixtures_win\\gut.gz: $6" ] ||
    fail "$name: the check entry on an intact file: status $status, printed: $out $(cat "$scratch/err")"
  run_command_line "${command//%1/$fixtures_win\\kaputt.gz}"
  [ "$status" -eq 1 ] && [[ "$out" == "$fixtures_win\\kaputt.gz: "* ]] &&
    [[ "$out" != *": $6" ]] ||
    fail "$name: the check entry on a damaged file: status $status, printed: $out"

  # The choices as the program keeps them once its settings are confirmed (what it writes is
  # the settings test's): the uninstaller takes them away too.
  local choices='HKCU\Software\Zwingel'
  w reg add "$choices" /v preset /d smaller /f >/dev/null 2>&1
  w reg add "$choices" /v trash /d true /f >/dev/null 2>&1
  [ "$(reg_value "$choices" preset)" = smaller ] || fail "$name: cannot store a choice before the uninstall"

  # The uninstaller as Apps & features starts it without asking.
  run_command_line "$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zwingel' \
    QuietUninstallString)"
  [ "$status" -eq 0 ] || fail "$name: the uninstaller ended with status $status"
  # It goes on in a copy of itself in %TEMP%, whose folder goes a few seconds after it has ended.
  local waited=0
  while [ -e "$installed" ] || compgen -G "$user_dir/Temp/~nsu*.tmp" >/dev/null; do
    [ "$waited" -lt 600 ] || break
    sleep 0.1
    waited=$((waited + 1))
  done
  snapshot "$name-removed"
  w reg query "$choices" >/dev/null 2>&1 && fail "$name: the uninstaller left $choices"
  python3 "$here/reg_diff.py" "$scratch/$name-before-hkcu.reg" "$scratch/$name-removed-hkcu.reg" \
    >"$scratch/left"
  [ -s "$scratch/left" ] && fail "$name: after the uninstall HKCU differs: $(cat "$scratch/left")"
  python3 "$here/reg_diff.py" "$scratch/$name-before-hklm.reg" "$scratch/$name-removed-hklm.reg" \
    >"$scratch/left"
  [ -s "$scratch/left" ] && fail "$name: after the uninstall HKLM\\Software differs: $(cat "$scratch/left")"
  comm -3 "$scratch/$name-before-files" "$scratch/$name-removed-files" >"$scratch/left"
  [ -s "$scratch/left" ] && fail "$name: after the uninstall the files differ: $(cat "$scratch/left")"
  return 0
}

# An intact and a damaged gzip file in a folder with a space and umlauts.
fixtures="$WINEPREFIX/drive_c/fixtures/Prüf Ordner"
fixtures_win='C:\fixtures\Prüf Ordner'
mkdir -p "$fixtures"
seq 1 20000 | gzip -c >"$fixtures/gut.gz"
cp "$fixtures/gut.gz" "$fixtures/kaputt.gz"
# The last byte of the length in the trailer: the data no longer match it.
printf '\377' | dd of="$fixtures/kaputt.gz" bs=1 seek=$(($(stat -c %s "$fixtures/gut.gz") - 1)) \
  conv=notrunc status=none

round deutsch fresh "Mit Zwingel komprimieren" "Mit Zwingel prüfen" "GZIP-Datei" "in Ordnung" 2

# Another program owns .gz files (a default value alone in .gz, which must outlast Zwingel's
# keys beneath it) and has entries next to Zwingel's.
language=C.UTF-8
w reg add "$classes\\.gz" /ve /d Anderes.gz /f >/dev/null
w reg add "$classes\\*\\shell\\Anderes.verb\\command" /ve /d 'anderes.exe "%1"' /f >/dev/null
w reg add "$classes\\SystemFileAssociations\\.gz\\shell\\Anderes.verb\\command" /ve \
  /d 'anderes.exe "%1"' /f >/dev/null
w reg add "$classes\\Applications\\anderes.exe" /v FriendlyAppName /d Anderes /f >/dev/null
w reg add "$classes\\Directory\\shell\\Anderes.verb\\command" /ve /d 'anderes.exe "%1"' /f >/dev/null
round english owned "Compress with Zwingel" "Check with Zwingel" "GZIP file" "OK" 1

[ "$failures" -eq 0 ] && echo "installer: all checks passed"
exit "$((failures > 0))"
