#!/usr/bin/python3
"""Prints the accessible tree of the running program named zwingel, as a screen reader reads it
through AT-SPI: one line per object, "ROLE<TAB>NAME<TAB>DESCRIPTION[<TAB>VALUE/MAXIMUM]". Waits up
to 20 s for the program to appear on the accessibility bus; exits 1 if it does not."""
import sys
import time

import pyatspi


def walk(accessible, out):
    line = [accessible.getRoleName(), accessible.name or "", accessible.description or ""]
    try:
        value = accessible.queryValue()
        line.append("%d/%d" % (value.currentValue, value.maximumValue))
    except NotImplementedError:
        pass
    out.append("\t".join(line))
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            walk(child, out)


def find_program():
    # Qt's own windows and, with the GTK platform theme, GTK's dialogs come as two applications
    # of the same name.
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    return [app for app in apps if app is not None and app.name == "zwingel" and app.childCount > 0]


until = time.monotonic() + 20
program = find_program()
while not program and time.monotonic() < until:
    time.sleep(0.2)
    program = find_program()
if not program:
    sys.exit("accessible_tree: zwingel is not on the accessibility bus")
lines = []
for app in program:
    walk(app, lines)
print("\n".join(lines))
