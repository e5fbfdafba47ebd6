#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (tests/fuzz/corpus/). The seeds are committed; this
script shows how they were made and makes them again. Needs gzip and pigz on the PATH.

corpus/gzip: gzip files for the reader and the decompress command: real ones from gzip and pigz,
hand-built headers with every optional field, several members, broken and cut-short files.
corpus/vendrel: inputs of the compression library's target (layout in vendrel_target.cpp).
corpus/deflate: raw deflate streams of every block type for the block walker's target.
corpus/engines: data for the deflate engines, cut into pieces in several ways.
corpus/inflate: the same streams behind the inflate target's two control bytes, one of them with
history that the stream refers back into, one cut short and one with a distance too far back."""
import os
import random
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GZIP_DIR = os.path.join(HERE, "corpus", "gzip")
VENDREL_DIR = os.path.join(HERE, "corpus", "vendrel")
DEFLATE_DIR = os.path.join(HERE, "corpus", "deflate")
INFLATE_DIR = os.path.join(HERE, "corpus", "inflate")
ENGINES_DIR = os.path.join(HERE, "corpus", "engines")


def raw_deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def member(data, flg=0, name=None, comment=None, extra=None, hcrc=False, mtime=0, os_=3,
           level=6, crc=None, isize=None):
    h = bytearray(b"\x1f\x8b\x08")
    flg |= (8 if name is not None else 0) | (16 if comment is not None else 0)
    flg |= (4 if extra is not None else 0) | (2 if hcrc else 0)
    h.append(flg)
    h += struct.pack("<I", mtime) + bytes([0, os_])
    if extra is not None:
        h += struct.pack("<H", len(extra)) + extra
    if name is not None:
        h += name + b"\0"
    if comment is not None:
        h += comment + b"\0"
    if hcrc:
        h += struct.pack("<H", zlib.crc32(bytes(h)) & 0xFFFF)
    c = zlib.crc32(data) if crc is None else crc
    s = len(data) & 0xFFFFFFFF if isize is None else isize
    return bytes(h) + raw_deflate(data, level) + struct.pack("<II", c, s)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def gzip_seeds():
    os.makedirs(GZIP_DIR, exist_ok=True)
    text = b"Zwingel packt Dateien schnell und sicher.\n" * 20 + bytes(range(256))
    bgzf = b"BC\x02\x00\x00\x00"  # a block-compressed file's extra subfield
    w = lambda n, b: write(GZIP_DIR, n, b)
    w("plain.gz", member(text))
    w("named.gz", member(text[:300], name=b"notes.txt", mtime=1700000000))
    w("all-fields.gz", member(text[:200], name=b"report.doc", comment=b"Kommentar",
                              extra=b"AB\x02\x00xy", hcrc=True, mtime=12345))
    w("fextra-bgzf-two-members.gz", member(text[:500], extra=bgzf, os_=255) +
      member(text[500:], extra=bgzf, os_=255) + member(b"", extra=bgzf, os_=255))
    w("empty-member.gz", member(b""))
    w("concat-members.gz", member(b"erstes Mitglied\n", name=b"a.txt") + member(b"zweites Mitglied\n"))
    w("trailing-zeros.gz", member(text[:100]) + b"\0" * 16)
    w("trailing-garbage.gz", member(text[:100]) + b"PK\x03\x04junk")
    w("stored-blocks.gz", member(bytes((i * 7919) & 255 for i in range(700)), level=0))
    w("long-name-comment.gz", member(b"x" * 50, name=b"N" * 100, comment=b"C" * 300))
    w("name-with-path.gz", member(b"pfad\n", name=b"..\\..\\C:\\temp/../notes.txt"))
    w("header-only.gz", member(b"")[:10])
    w("header-cut-in-name.gz", member(b"abc", name=b"abcdefgh")[:14])
    whole = member(text)
    w("truncated-deflate.gz", whole[:len(whole) // 2])
    w("truncated-trailer.gz", whole[:-3])
    w("bad-crc.gz", member(text[:64], crc=0x12345678))
    w("bad-isize.gz", member(text[:64], isize=65))
    w("reserved-flag.gz", member(b"abc", flg=0x20))
    w("bad-method.gz", b"\x1f\x8b\x07" + member(b"abc")[3:])
    w("second-member-bad-header.gz", member(b"abc") + b"\x1f\x8b\x09\x00")
    wrong = bytearray(member(b"hcrc", hcrc=True))
    wrong[10] ^= 0xFF
    w("fhcrc-wrong.gz", bytes(wrong))

    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "gz-name.txt")
        with open(plain, "wb") as f:
            f.write(b"Mit gzip gemacht.\n" * 30)
        w("real-gzip-named.gz", subprocess.run(["gzip", "-9", "-c", plain], capture_output=True, check=True).stdout)
        w("real-gzip-noname.gz", subprocess.run(["gzip", "-n", "-1", "-c", plain], capture_output=True, check=True).stdout)
        # Larger than pigz's 32 KiB blocks, yet tiny compressed.
        r = random.Random(5)
        words = [b"Zwingel ", b"packt ", b"Dateien ", b"gzip ", b"und ", b"sicher\n", b"Block "]
        line = b"".join(r.choice(words) for _ in range(60))
        big = os.path.join(tmp, "p.txt")
        with open(big, "wb") as f:
            f.write((line * 120)[:40000] + b"Ende\n")
        w("real-pigz-blocks.gz", subprocess.run(["pigz", "-9", "-b", "32", "-p", "2", "-c", big],
                                                capture_output=True, check=True).stdout)
        w("real-pigz-independent.gz", subprocess.run(["pigz", "-9", "-i", "-b", "32", "-c", big],
                                                     capture_output=True, check=True).stdout)


def vendrel_seeds():
    os.makedirs(VENDREL_DIR, exist_ok=True)

    def seed(file_name, level, threads, flags, name, comment, seed4, payload):
        data = bytes([level, threads, flags, len(name)]) + name
        data += bytes([len(comment) // 2]) + comment[:(len(comment) // 2) * 2] + seed4 + payload
        write(VENDREL_DIR, file_name, data)

    seed("empty-default.bin", 0, 1, 0, b"leer.txt", b"", b"\0\0\0\0", b"")
    seed("text-named.bin", 6, 1, 0, b"notes.txt", b"", b"\x01\x02\x03\x04",
         b"Zwingel packt Dateien schnell und sicher.\n" * 8)
    seed("copies-threads.bin", 1, 0, 40 << 2, b"big.bin", b"Kommentar", b"\x09\x08\x07\x06",
         bytes((i * 131) & 255 for i in range(1500)))
    seed("long-name-comment.bin", 9, 2, 0, b"N" * 120, b"C" * 300, b"\xff\x00\xff\x00", b"abc" * 50)
    seed("abort-over-existing.bin", 3, 1, 0x01 | 0x02 | (8 << 2), b"x", b"", b"\x10\x20\x30\x40",
         bytes(range(256)) * 4)
    seed("replace-existing.bin", 0, 2, 0x02 | (20 << 2), b"ersetzt", b"", b"\x55\x55\x55\x55", b"\0" * 400)
    # 63 squared copies of 4000 bytes: past two of the library's 4 MiB pieces.
    seed("across-pieces.bin", 0, 0, 63 << 2, b"gross.bin", b"", b"\x01\x00\x00\x02",
         bytes((i * 2654435761 >> 13) & 255 for i in range(4000)))
    seed("fast-level.bin", 1, 1, 0, b"", b"", b"\x00\x00\x00\x07", bytes((i * i * 7 + 3) & 255 for i in range(600)))


def deflate_seeds():
    os.makedirs(DEFLATE_DIR, exist_ok=True)
    text = b"Zwingel packt Dateien schnell und sicher.\n" * 12 + bytes(range(256))

    def raw(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, flushes=1):
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
        out = b""
        step = max(1, len(data) // flushes)
        for i in range(0, len(data), step):
            out += c.compress(data[i:i + step]) + c.flush(zlib.Z_SYNC_FLUSH if i % 2 else zlib.Z_FULL_FLUSH)
        return out + c.flush()

    w = lambda n, b: write(DEFLATE_DIR, n, b)
    w("empty.raw", raw(b""))
    w("stored.raw", raw(text[:300], level=0))
    w("fixed.raw", raw(text[:200], strategy=zlib.Z_FIXED))
    w("dynamic.raw", raw(text, level=9))
    w("huffman-only.raw", raw(text, strategy=zlib.Z_HUFFMAN_ONLY))
    w("rle.raw", raw(b"a" * 300 + b"b" * 300, strategy=zlib.Z_RLE))
    w("several-blocks.raw", raw(text, level=1, flushes=4))


def inflate_seeds():
    # Layout: slice seed, history length in units of 256 bytes, the history, the deflate stream.
    os.makedirs(INFLATE_DIR, exist_ok=True)
    for name in sorted(os.listdir(DEFLATE_DIR)):
        with open(os.path.join(DEFLATE_DIR, name), "rb") as f:
            write(INFLATE_DIR, name, bytes([len(name), 0]) + f.read())
    history = bytes(random.Random(7).randrange(256) for _ in range(512))
    text = history[100:300] + b"Zwingel" * 40 + history[:200]
    c = zlib.compressobj(6, zlib.DEFLATED, -15, 9, zlib.Z_DEFAULT_STRATEGY, history)
    with_history = c.compress(text) + c.flush()
    write(INFLATE_DIR, "history.raw", bytes([3, 2]) + history + with_history)
    write(INFLATE_DIR, "history-missing.raw", bytes([3, 0]) + with_history)
    write(INFLATE_DIR, "cut-short.raw", bytes([9, 0]) + with_history[: len(with_history) // 2])


def engines_seeds():
    # Layout: level, number of cuts, two bytes per cut (share of the payload / 65536), payload.
    os.makedirs(ENGINES_DIR, exist_ok=True)
    text = b"Zwingel packt Dateien schnell und sicher. " * 300
    noise = bytes(random.Random(11).randrange(256) for _ in range(3000))
    write(ENGINES_DIR, "empty.bin", bytes([5, 0]))
    write(ENGINES_DIR, "text-one-piece.bin", bytes([5, 0]) + text)
    write(ENGINES_DIR, "text-three-pieces.bin", bytes([5, 2, 0x00, 0x40, 0x00, 0xA0]) + text)
    write(ENGINES_DIR, "mixed-fast.bin", bytes([0, 1, 0x00, 0x80]) + noise + text)
    write(ENGINES_DIR, "empty-pieces-best.bin", bytes([8, 3, 0, 0, 0, 0, 0xFF, 0xFF]) + noise)


if __name__ == "__main__":
    gzip_seeds()
    vendrel_seeds()
    deflate_seeds()
    inflate_seeds()
    engines_seeds()
