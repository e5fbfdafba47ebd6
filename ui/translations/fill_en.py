#!/usr/bin/env python3
"""Lists the texts of zwingel_en.ts that have no English yet, and gives them the English you name.

zwingel_en.ts is the one place where the English texts live: the German originals stand in the
code (tr(), translate()), lupdate brings every new or changed one into the .ts as "unfinished",
and tests/ui/check-translations.sh fails while any entry is unfinished. The Win32 window takes its
English from the same file at build time (win32/ts_to_table.py).

A new or changed German text gets its English in three steps:

 1. lupdate, as tests/ui/check-translations.sh runs it, but into the file itself:
        lupdate -locations none -no-obsolete -source-language de -target-language en \\
            <the sources check-translations.sh names> -ts ui/translations/zwingel_en.ts
 2. python3 ui/translations/fill_en.py
        lists the unfinished entries (exit status 1 while there are any) and writes the file
        back in the form kept in git (lupdate writes its own), so run it after every lupdate.
 3. The English, either written into the entry's <translation> in zwingel_en.ts (and its
    type="unfinished" removed), or, for several at once, as a Python dict in a file of its own,
    German original to English, the way the older fill_en.py's ENGLISH table held them:
        {
            "Datei %1 wird geprüft.": "Checking %1.",
        }
    and then
        python3 ui/translations/fill_en.py new_texts.py
    which gives each unfinished entry whose German is in the dict its English and lists those
    still left. Entries that are finished are never changed: to change an English text, edit it
    in zwingel_en.ts. A file whose dict is assigned to a name (ENGLISH = {...}, as in an older
    fill_en.py taken from another branch) is read the same way.
"""
import ast
import pathlib
import sys
import xml.etree.ElementTree as ET

TS = pathlib.Path(__file__).with_name("zwingel_en.ts")


def read_pairs(path: pathlib.Path) -> dict:
    """The first dict literal of German to English texts in the Python file at `path`."""
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
        if isinstance(node, ast.Dict):
            pairs = ast.literal_eval(node)
            if all(isinstance(k, str) and isinstance(v, str) for k, v in pairs.items()):
                return pairs
    raise SystemExit(f"fill_en: {path} holds no dict of German to English texts")


def unfinished(tree: ET.ElementTree):
    """(context, source, translation element) of every entry without English."""
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is not None and translation.get("type") == "unfinished":
                yield name, message.findtext("source"), translation


def main() -> int:
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        print(__doc__, file=sys.stderr)
        return 2
    tree = ET.parse(TS)
    pairs = read_pairs(pathlib.Path(sys.argv[1])) if len(sys.argv) == 2 else {}
    filled = 0
    left = []
    for context, source, translation in unfinished(tree):
        if source in pairs:
            translation.text = pairs[source]
            translation.attrib.pop("type")
            filled += 1
        else:
            left.append((context, source))
    # Written back every time: in the form kept in git, whatever lupdate's own looked like.
    tree.write(TS, encoding="utf-8", xml_declaration=True)
    if filled:
        print(f"fill_en: {filled} entries of {TS.name} got their English")
    for context, source in left:
        print(f"unfinished [{context}]: {source!r}")
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
