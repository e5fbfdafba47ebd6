#!/usr/bin/env python3
"""What changed between two exports of the same registry branch (regedit's .reg format, as Wine's
`reg export` writes it): one line per key or value that was added or removed, sorted.

    reg_diff.py BEFORE.reg AFTER.reg

  + [KEY]                a key that is new
  - [KEY]                a key that is gone
  + [KEY] NAME=VALUE     a value that is new or changed (its new form)
  - [KEY] NAME=VALUE     a value that is gone or changed (its old form)

NAME is @ for a key's default value; a string VALUE is shown between quotes without the .reg
escapes, any other VALUE as the file has it (dword:00000001, hex(0):).
"""
import sys


def read_export(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8")
    # Long hex values go on over several lines, each but the last ending in a backslash.
    text = text.replace("\\\r\n", "").replace("\\\n", "")
    keys = {}
    values = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            values = keys.setdefault(line[1:-1], {})
        elif values is not None and line and not line.startswith(";"):
            name, value = split_value(line)
            values[name] = value
    return keys


def unquote(text):
    """The string between the quotes at the start of `text`, and the rest after them."""
    out = []
    i = 1
    while text[i] != '"':
        if text[i] == "\\":
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out), text[i + 1:]


def split_value(line):
    if line.startswith("@="):
        name, rest = "@", line[2:]
    else:
        name, rest = unquote(line)
        rest = rest[1:]  # the "="
    if rest.startswith('"'):
        rest = '"' + unquote(rest)[0] + '"'
    return name, rest


def main():
    before, after = read_export(sys.argv[1]), read_export(sys.argv[2])
    lines = []
    for key in after.keys() - before.keys():
        lines.append(f"+ [{key}]")
    for key in before.keys() - after.keys():
        lines.append(f"- [{key}]")
    for key in after.keys() | before.keys():
        old, new = before.get(key, {}), after.get(key, {})
        for name in new.keys() | old.keys():
            if old.get(name) != new.get(name):
                if name in new:
                    lines.append(f"+ [{key}] {name}={new[name]}")
                if name in old:
                    lines.append(f"- [{key}] {name}={old[name]}")
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main()
