#!/usr/bin/env bash
# The English translation is complete and up to date: lupdate, run over the sources into a copy of
# ui/translations/zwingel_en.ts, finds no text that the file lacks, and no entry is unfinished.
set -euo pipefail
root="$1"
lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || lupdate="$(command -v lupdate)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/ui/translations/zwingel_en.ts" "$work/zwingel_en.ts"
cd "$root"
"$lupdate" -locations none -no-obsolete -source-language de -target-language en \
  ui/MainForm.hpp ui/MainForm.cpp ui/MainForm.ui ui/CommandLine.cpp ui/Zwingel.cpp ui/DesktopBus.cpp ui/SummaryBox.cpp \
  commands/outcome.cpp commands/batch.cpp commands/window_texts.cpp commands/time_estimate.cpp \
  win32/*.cpp -ts "$work/zwingel_en.ts" >"$work/lupdate.log" 2>&1
if grep -n 'type="unfinished"' "$work/zwingel_en.ts"; then
  echo "check-translations: texts without an English translation (run lupdate, then give them their English with ui/translations/fill_en.py):" >&2
  grep -B2 'type="unfinished"' "$work/zwingel_en.ts" | grep '<source>' >&2
  exit 1
fi
# An entry lupdate drops is a text it no longer finds in the sources: gone from the code, or
# written in a way lupdate misreads (translate("Context", QT_TRANSLATE_NOOP(...)) hides the text
# from it), so that the program would look it up in vain.
if grep -q 'Removed [1-9][0-9]* obsolete' "$work/lupdate.log"; then
  echo "check-translations: lupdate no longer finds these texts of the translation:" >&2
  diff <(grep '<source>' "$root/ui/translations/zwingel_en.ts") <(grep '<source>' "$work/zwingel_en.ts") >&2 || true
  exit 1
fi
echo "check-translations: every text has its English translation"
