#!/usr/bin/env python3
"""Writes the hostile tarballs the tarball tests unpack: make_hostile.py FOLDER OUTSIDE.

Each case is FOLDER/<case>.tar.gz. OUTSIDE is a folder beside the work folder that the archives
aim at (a sentinel file lives there); nothing may ever appear in it or change.
"""
import gzip
import io
import os
import sys
import tarfile

folder, outside = sys.argv[1], sys.argv[2]


def info(name, kind=tarfile.REGTYPE, data=b"", mode=0o644, link="", mtime=1_000_000_000):
    entry = tarfile.TarInfo(name)
    entry.type = kind
    entry.mode = mode
    entry.mtime = mtime
    entry.linkname = link
    entry.size = len(data) if kind == tarfile.REGTYPE else 0
    return entry, data


def write(case, entries, fmt=tarfile.PAX_FORMAT, mangle=None):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=fmt) as archive:
        for entry, data in entries:
            archive.addfile(entry, io.BytesIO(data) if data else None)
    data = raw.getvalue()
    if mangle:
        data = mangle(data)
    with open(os.path.join(folder, case + ".tar.gz"), "wb") as out:
        out.write(gzip.compress(data, 6))


ok = info("proj/ok.txt", data=b"fine\n")
write("dotdot", [ok, info("../evil1.txt", data=b"x"), info("proj/../../evil2.txt", data=b"x"),
                 info("./../evil3.txt", data=b"x"), info("proj/sub/../../../evil4.txt", data=b"x")])
write("absolute", [ok, info(outside + "/abs.txt", data=b"x"), info("/abs2.txt", data=b"x")])
write("drive", [ok, info("C:/evil.txt", data=b"x"), info("c:evil2.txt", data=b"x"),
                info("\\\\server\\share\\evil3.txt", data=b"x")])
# A link made first, then a file written through it: to outside (absolute and relative), and even
# to a folder inside (a path through an earlier link is never taken).
write("link_then_file", [ok, info("proj/d/", tarfile.DIRTYPE, mode=0o755),
                         info("proj/abs", tarfile.SYMTYPE, link=outside),
                         info("proj/abs/x.txt", data=b"x"),
                         info("proj/rel", tarfile.SYMTYPE, link="../../outside"),
                         info("proj/rel/y.txt", data=b"x"),
                         info("proj/in", tarfile.SYMTYPE, link="d"),
                         info("proj/in/z.txt", data=b"x"),
                         info("proj/sentinel", tarfile.SYMTYPE, link=outside + "/sentinel"),
                         info("proj/sentinel", data=b"overwritten")])
# Links whose targets climb out only through another link.
write("link_chain", [ok, info("proj/up", tarfile.SYMTYPE, link=".."),
                     info("proj/out", tarfile.SYMTYPE, link="up/.."),
                     info("proj/fine", tarfile.SYMTYPE, link="up/proj/ok.txt"),
                     info("proj/late", tarfile.SYMTYPE, link="x/../.."),
                     info("proj/x", tarfile.SYMTYPE, link=".")])
write("hardlinks", [ok, info("proj/passwd", tarfile.LNKTYPE, link="/etc/passwd"),
                    info("proj/sent", tarfile.LNKTYPE, link="../outside/sentinel"),
                    info("proj/early", tarfile.LNKTYPE, link="proj/later.txt"),
                    info("proj/later.txt", data=b"later\n"),
                    info("proj/again", tarfile.LNKTYPE, link="proj/ok.txt"),
                    info("proj/lnk", tarfile.SYMTYPE, link="ok.txt"),
                    info("proj/tolink", tarfile.LNKTYPE, link="proj/lnk")])
write("kinds", [ok, info("proj/chr", tarfile.CHRTYPE), info("proj/blk", tarfile.BLKTYPE),
                info("proj/fifo", tarfile.FIFOTYPE)])
write("modes", [info("proj/locked/", tarfile.DIRTYPE, mode=0),
                info("proj/locked/f.txt", data=b"in a locked folder\n", mode=0),
                info("proj/suid", data=b"#!/bin/sh\n", mode=0o6755),
                info("proj/sticky/", tarfile.DIRTYPE, mode=0o1777)])
write("duplicates", [info("proj/dup.txt", data=b"first\n"), info("proj/dup.txt", data=b"second\n"),
                     info("proj/dup.txt/", tarfile.DIRTYPE),
                     info("proj/Case.txt", data=b"upper\n"), info("proj/case.txt", data=b"lower\n")])
long_dirs = "proj/" + "d" * 120 + "/" + "e" * 120 + "/"
write("long_names", [ok, info(long_dirs + "f" * 120 + ".txt", data=b"deep\n"),
                     info("proj/" + "n" * 300, data=b"too long\n"),
                     info("proj/ü-utf8-Grüße.txt", data=b"utf8\n")], fmt=tarfile.GNU_FORMAT)


def negative_size(data):
    # The second header's size in GNU base-256, all ones: -1.
    header = bytearray(data[1024:1536])
    header[124:136] = b"\xff" * 12
    header[148:156] = b" " * 8
    header[148:156] = ("%06o\0 " % sum(header)).encode()
    return data[:1024] + bytes(header) + data[1536:]


write("negative_size", [ok, info("proj/neg.txt", data=b"x" * 10)], fmt=tarfile.USTAR_FORMAT,
      mangle=negative_size)


def bad_checksum(data):
    # The third header (after ok.txt with one data block and b.txt with two) no longer checks.
    header = bytearray(data[2560:3072])
    header[0] ^= 0x20
    return data[:2560] + bytes(header) + data[3072:]


write("bad_header", [ok, info("proj/b.txt", data=b"b" * 600), info("proj/c.txt", data=b"c")],
      fmt=tarfile.USTAR_FORMAT, mangle=bad_checksum)


def cut_tar(data):
    return data[:512 * 4 + 100]  # inside the second file's data


write("cut_tar", [ok, info("proj/big.txt", data=b"z" * 5000)], fmt=tarfile.USTAR_FORMAT,
      mangle=cut_tar)


def cut_gzip(case, entries):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for entry, data in entries:
            archive.addfile(entry, io.BytesIO(data))
    packed = gzip.compress(raw.getvalue(), 6)
    with open(os.path.join(folder, case + ".tar.gz"), "wb") as out:
        out.write(packed[: len(packed) * 6 // 10])


# Incompressible data, so that the cut lands among the entries, not after them.
cut_gzip("cut_gzip", [info("proj/r%d.bin" % i, data=os.urandom(20000)) for i in range(10)])
write("single_file", [info("only.txt", data=b"alone\n")])
write("two_tops", [info("a.txt", data=b"a\n"), info("b/", tarfile.DIRTYPE, mode=0o755),
                   info("b/c.txt", data=b"c\n")])
write("implicit_top", [info("./top/x.txt", data=b"x\n"), info("./top/y/z.txt", data=b"z\n")])
os.rename(os.path.join(folder, "two_tops.tar.gz"), os.path.join(folder, "two_tops.tgz"))


# A whole tar archive whose gzip trailer does not match: the tar layer ends well, the gzip layer
# does not, so the tarball is damaged all the same.
raw = io.BytesIO()
with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
    for entry, data in [ok, info("proj/two.txt", data=b"two\n")]:
        archive.addfile(entry, io.BytesIO(data))
packed = bytearray(gzip.compress(raw.getvalue(), 6))
packed[-8] ^= 0xFF  # the CRC-32's first byte
with open(os.path.join(folder, "bad_crc.tar.gz"), "wb") as out:
    out.write(packed)
