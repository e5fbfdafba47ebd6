#!/usr/bin/env python3
"""Writes the tarballs of archives out of order: make_order.py FOLDER.

order.tar.gz: folders whose entries come after another folder's, folder entries after their
contents, a folder entered again later, links to entries that come later, a link that leaves only
through a link made after it, and a refused link in a folder that has its own time.
many_skipped.tar.gz: one file and 40 devices, more than the lists keep by name.
runs.tar.gz: one name again and again, with a numbered name of its own among them.
"""
import gzip
import io
import os
import sys
import tarfile

folder = sys.argv[1]


def info(name, kind=tarfile.REGTYPE, data=b"", link="", mtime=1_000_000_000):
    entry = tarfile.TarInfo(name)
    entry.type = kind
    entry.mode = 0o755 if kind == tarfile.DIRTYPE else 0o644
    entry.mtime = mtime
    entry.linkname = link
    entry.size = len(data) if kind == tarfile.REGTYPE else 0
    return entry, data


def write(case, entries):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for entry, data in entries:
            archive.addfile(entry, io.BytesIO(data) if data else None)
    with open(os.path.join(folder, case + ".tar.gz"), "wb") as out:
        out.write(gzip.compress(raw.getvalue(), 6))


D = tarfile.DIRTYPE
S = tarfile.SYMTYPE
write("order", [
    info("proj/a/", D, mtime=1_100_000_000),
    info("proj/b/", D, mtime=1_200_000_000),
    info("proj/a/dup.txt", data=b"first\n"),
    info("proj/b/y.txt", data=b"y\n"),
    info("proj/fwd", S, link="b/later.txt"),
    info("proj/esc", S, link="sub/to_top/.."),
    info("proj/c/z.txt", data=b"z\n"),
    info("proj/c/", D, mtime=1_300_000_000),
    info("proj/a/dup.txt", data=b"second\n"),
    info("proj/d/e/f.txt", data=b"f\n"),
    info("proj/d/e/", D, mtime=1_400_000_000),
    info("proj/d/", D, mtime=1_500_000_000),
    info("proj/bad/", D, mtime=1_600_000_000),
    info("proj/bad/out", S, link="../../.."),
    info("proj/sub/", D, mtime=1_700_000_000),
    info("proj/sub/to_top", S, link=".."),
    info("proj/b/later.txt", data=b"later\n"),
    info("proj/", D, mtime=1_800_000_000),
])
write("many_skipped", [info("proj/ok.txt", data=b"ok\n")] +
      [info("proj/dev%02d" % i, tarfile.CHRTYPE) for i in range(40)])
write("runs", [info("proj/r.txt", data=b"1\n"), info("proj/r.txt", data=b"2\n"),
               info("proj/r.txt", data=b"3\n"), info("proj/r (3).txt", data=b"own\n"),
               info("proj/r.txt", data=b"4\n"), info("proj/s/", D), info("proj/s", data=b"5\n"),
               info("proj/r.txt", data=b"6\n")])
