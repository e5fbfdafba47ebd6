#!/usr/bin/env python3
"""Writes the English texts of a Qt .ts file as a C++ table for the Win32 window.

Usage: ts_to_table.py zwingel_en.ts out.cpp

The .ts file stays the one place where the English texts live; this table is made from it at
build time. The .ts holds the words of the Linux desktops; where Windows names a thing otherwise,
WINDOWS_WORDS gives the Windows word (its desktop's trash is the Recycle Bin), so that no text is
kept twice and a new text that names the trash gets it too. The German is the same on both. Every string is written with octal escapes for bytes outside printable ASCII, so the
table's bytes are exactly the UTF-8 of the .ts file whatever the compiler's source charset.
"""
import re
import sys
import xml.etree.ElementTree as ET

# (pattern, replacement) over every English text. The option --trash keeps its name; a key
# letter's '&' stays in front of the word.
WINDOWS_WORDS = [
    (re.compile(r"(?<![-\w])(&?)trash\b"), r"\1Recycle Bin"),
]


def for_windows(text: str) -> str:
    for pattern, replacement in WINDOWS_WORDS:
        text = pattern.sub(replacement, text)
    return text


def literal(text: str) -> str:
    out = ['"']
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    out.append('"')
    return "".join(out)


def main() -> int:
    source, target = sys.argv[1], sys.argv[2]
    rows = []
    for context in ET.parse(source).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished"):
                continue
            rows.append((name, message.findtext("source"), for_windows(translation.text or "")))
    lines = [
        "// Made at build time from " + source.rsplit("/", 1)[-1] + " by win32/ts_to_table.py.",
        '#include "win32/text_table.hpp"',
        "",
        "namespace win32 {",
        "",
        "const TextEntry kEnglishTexts[] = {",
    ]
    for context, text, translation in rows:
        lines.append("    {%s, %s, %s}," % (literal(context), literal(text), literal(translation)))
    lines += ["};", "", "const std::size_t kEnglishTextCount = %d;" % len(rows), "", "}  // namespace win32", ""]
    new = "\n".join(lines)
    try:
        with open(target, encoding="utf-8") as old:
            if old.read() == new:
                return 0
    except OSError:
        pass
    with open(target, "w", encoding="utf-8") as out:
        out.write(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
