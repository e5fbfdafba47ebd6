#!/usr/bin/env python3
"""Turns one benchmark run (hyperfine JSON exports plus the sizes and peak memory that run.sh
recorded) into a Markdown table, printed and written to a file, and a gnuplot script that draws
the chart. Only the standard library, so it runs wherever python3 does.

Usage: report.py RESULTS_DIR MARKDOWN_OUT PNG_OUT
       report.py --windows-into RESULTS_DIR MARKDOWN
  RESULTS_DIR holds env.tsv, corpus.tsv, meta.tsv, notes.txt and hf-<op>-<corpus>-<round>.json
  (see run.sh);
  the gnuplot script and its data files are written there too (chart.gp, chart-*.dat).
  --windows-into puts the table of the Windows build under Wine from RESULTS_DIR (run.sh
  --windows) into MARKDOWN in place of the one there, leaving the rest as it was.
"""

import glob
import json
import os
import statistics
import sys

MB = 1_000_000  # throughput is in decimal megabytes per second, as the peers report it
MIB = 1024 * 1024

OPS = ("pack", "unpack", "unpack-zw", "unpack-bgzf")
OP_TITLES = {
    "pack": "Compress",
    "unpack": "Decompress (gzip -6 files)",
    "unpack-zw": "Decompress Zwingel's files",
    "unpack-bgzf": "Decompress a bgzip file",
}

# The Windows build under Wine against the Linux build, one row per operation and file.
WIN_OPS = ("win-pack", "win-pack1", "win-unpack-zw", "win-unpack")
WIN_OP_TITLES = {
    "win-pack": "compress, all threads",
    "win-pack1": "compress, one thread",
    "win-unpack-zw": "decompress Zwingel's file",
    "win-unpack": "decompress a gzip -6 file",
}
OP_TITLES.update({op: "Windows build under Wine: " + t for op, t in WIN_OP_TITLES.items()})
WIN_TITLE = "## Windows build under Wine"
WIN_GOAL = 1.10  # Windows time (Wine's start-up taken off) at most this many times Linux's

# Every tool the suite knows, in table and chart order, with one colour each across all panels.
TOOLS = [
    ("zwingel", "Zwingel", "#c0392b"),
    ("zwingel-1t", "Zwingel 1 thread", "#e6956f"),
    ("zwingel-1c", "Zwingel 1 core", "#e6956f"),
    ("zwingel-test", "Zwingel check (writes nothing)", "#922b21"),
    ("gzip", "gzip", "#7f8c8d"),
    ("pigz", "pigz", "#2c6fbb"),
    ("libdeflate", "libdeflate", "#27ae60"),
    ("igzip", "igzip", "#8e44ad"),
    ("bgzip", "bgzip -@2", "#16a085"),
    ("zlib-loop", "zlib inflate loop", "#d4ac0d"),
    ("cat", "cat (I/O floor)", "#bbbbbb"),
]
TOOL_LABEL = {key: label for key, label, _ in TOOLS}
TOOL_COLOUR = {key: colour for key, _, colour in TOOLS}
# Panel titles must fit over a narrow chart.
CHART_TITLES = {
    "pack": "Compress",
    "unpack": "Decompress",
    "unpack-zw": "Zwingel-made",
    "unpack-bgzf": "bgzip-made",
}
REFERENCE = "pigz"
# Decompression is also set against the fastest single-stream peer.
SECOND_REFERENCE = "igzip"


def read_tsv(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                rows.append(line.split("\t"))
    return rows


def load(results):
    env = dict(read_tsv(os.path.join(results, "env.tsv")))
    corpus = [
        {"name": r[0], "bytes": int(r[1]), "sha256": r[2], "what": r[3]}
        for r in read_tsv(os.path.join(results, "corpus.tsv"))
    ]
    # meta.tsv: op, corpus, tool key, command text, input bytes, output bytes, peak KiB, status
    meta = {}
    notes = []
    for r in read_tsv(os.path.join(results, "meta.tsv")):
        op, name, key, command, in_bytes, out_bytes, rss_kib, status = r[:8]
        if status != "ok":
            notes.append(f"{OP_TITLES[op]} {name}, {TOOL_LABEL.get(key, key)}: {status}")
            continue
        meta[(op, name, key)] = {
            "command": command,
            "in": int(in_bytes),
            "out": int(out_bytes),
            "rss": int(rss_kib) * 1024,
        }
    notes_path = os.path.join(results, "notes.txt")
    if os.path.exists(notes_path):
        with open(notes_path, encoding="utf-8") as f:
            notes = [line.strip() for line in f if line.strip()] + notes
    # One hyperfine export per round (hf-<op>-<corpus>-<round>.json); a command's times are
    # gathered over all rounds.
    times = {}
    cpu = {}  # user + system seconds of each run
    for op in OPS + WIN_OPS:
        for c in corpus:
            pattern = os.path.join(results, f"hf-{op}-{glob.escape(c['name'])}-*.json")
            for path in sorted(glob.glob(pattern)):
                with open(path, encoding="utf-8") as f:
                    for res in json.load(f)["results"]:
                        key = (op, c["name"], res["command"])
                        times.setdefault(key, []).extend(res["times"])
                        # With one run per export, its user and system means are that run's.
                        if "user" in res and "system" in res:
                            cpu.setdefault(key, []).append(res["user"] + res["system"])
    timing = {
        key: {"median": statistics.median(t), "min": min(t), "max": max(t), "runs": len(t),
              "cpu": statistics.median(cpu[key]) if cpu.get(key) else None}
        for key, t in times.items()
        if t
    }
    return env, corpus, meta, timing, notes


def measured(meta, timing, op, name):
    """Rows for one operation on one corpus file: tool key -> figures, in tool order."""
    rows = {}
    for key, _, _ in TOOLS:
        m = meta.get((op, name, key))
        t = timing.get((op, name, key))
        if not m or not t or t["median"] <= 0:
            continue
        rows[key] = {
            **m,
            **t,
            "mbps": m["in"] / t["median"] / MB,
            "spread": (t["max"] - t["min"]) / t["median"],
        }
    return rows


def fmt_ratio(value, reference):
    return f"{value / reference:.2f}" if reference else "-"


def render(head, body, numeric):
    """A Markdown table padded to line up in a terminal too; `numeric` columns align right."""
    widths = [max(len(row[i]) for row in [head] + body) for i in range(len(head))]

    def line(cells):
        return "| " + " | ".join(
            c.rjust(widths[i]) if i in numeric else c.ljust(widths[i]) for i, c in enumerate(cells)
        ) + " |"

    rule = "|" + "|".join(
        ("-" * (w + 1) + ":") if i in numeric else ("-" * (w + 2)) for i, w in enumerate(widths)
    ) + "|"
    return [line(head), rule] + [line(b) for b in body]


def summary(op, corpus, meta, timing):
    """MB/s of every tool (columns) on every corpus file (rows) for one operation."""
    per_file = {c["name"]: measured(meta, timing, op, c["name"]) for c in corpus}
    keys = [k for k, _, _ in TOOLS if any(k in rows for rows in per_file.values())]
    if not keys:
        return []
    head = ["MB/s"] + [TOOL_LABEL[k] for k in keys]
    body = []
    for c in corpus:
        rows = per_file[c["name"]]
        body.append([c["name"]] + [f"{rows[k]['mbps']:.0f}" if k in rows else "-" for k in keys])
    return render(head, body, set(range(1, len(head))))


def detail(op, rows):
    ref = rows.get(REFERENCE)
    second = rows.get(SECOND_REFERENCE)
    if op == "pack":
        head = ["tool", "MB/s", "x pigz", "CPU s", "size x pigz", "out/in", "peak RSS", "spread"]
    else:
        head = ["tool", "MB/s", "x pigz", "x igzip", "peak RSS", "spread"]
    body = []
    for key, r in rows.items():
        line = [TOOL_LABEL[key], f"{r['mbps']:.0f}", fmt_ratio(r["mbps"], ref and ref["mbps"])]
        if op != "pack":
            line.append(fmt_ratio(r["mbps"], second and second["mbps"]))
        if op == "pack":
            compressed = key != "cat"
            line.append(f"{r['cpu']:.2f}" if r.get("cpu") is not None else "-")
            line += [
                fmt_ratio(r["out"], ref and ref["out"]) if compressed else "-",
                f"{100 * r['out'] / r['in']:.1f} %" if compressed else "-",
            ]
        line += [f"{r['rss'] / MIB:.1f} MiB", f"{100 * r['spread']:.0f} %"]
        body.append(line)
    return render(head, body, set(range(1, len(head))))


# What compression is held to on the tars (mixed real data; random and zero bytes only test the
# edges): CPU time per byte on one thread and wall time on every core, both against
# libdeflate-gzip -6 (the same engine and level in one stream), the size against pigz -6 (smaller
# is fine), and memory.
CHECK_FILES = ("text.tar", "bin.tar")
CHECK_ONE_THREAD_CPU = 1.05
CHECK_ALL_THREADS_WALL = 0.55
CHECK_SIZE = 0.005
# Memory as the README states it: (2 N + 3) pieces of 4 MiB and N deflate states on N threads,
# with 8 MiB for the rest of the program (24 MiB measured on one thread).


def check_rss_mib(cores):
    return 4 * (2 * cores + 3) + cores + 8


def checks(corpus, meta, timing, cores):
    """One line per checked corpus file: the compress figures set against their goals."""
    head = ["file", "1 thread CPU x libdeflate", f"{cores} threads wall x libdeflate",
            "size x pigz", "peak RSS", "met"]
    body = []
    for c in corpus:
        if c["name"] not in CHECK_FILES:
            continue
        rows = measured(meta, timing, "pack", c["name"])
        ld, one, every, pigz = (rows.get(k) for k in ("libdeflate", "zwingel-1t", "zwingel", "pigz"))
        if not (ld and one and every and pigz) or one.get("cpu") is None or ld.get("cpu") is None:
            continue
        cpu = one["cpu"] / ld["cpu"]
        wall = every["median"] / ld["median"]
        size = every["out"] / pigz["out"]
        rss = max(one["rss"], every["rss"]) / MIB
        # With one core there is no second one to win time on.
        wall_met = wall <= CHECK_ALL_THREADS_WALL if cores >= 2 else True
        met = (cpu <= CHECK_ONE_THREAD_CPU and wall_met and size <= 1 + CHECK_SIZE
               and rss < check_rss_mib(cores))
        body.append([c["name"], f"{cpu:.3f}", f"{wall:.3f}", f"{size:.4f}", f"{rss:.1f} MiB",
                     "yes" if met else "no"])
    if not body:
        return []
    return render(head, body, {1, 2, 3, 4})


def commands(op, corpus, meta):
    """The command of every tool for one operation, as run on the first corpus file."""
    for c in corpus:
        found = [(k, meta[(op, c["name"], k)]["command"]) for k, _, _ in TOOLS
                 if (op, c["name"], k) in meta]
        if found:
            return [f"- {TOOL_LABEL[k]}: `{cmd}`" for k, cmd in found]
    return []


def windows_section(env, corpus, meta, timing):
    """The Windows build under Wine against the Linux build: seconds (medians), Wine's start-up
    (zwbench.exe checking an empty file, timed in the same rounds) taken off, and the ratio."""
    body = []
    for c in corpus:
        for op in WIN_OPS:
            t = {k: timing.get((op, c["name"], k)) for k in ("linux", "windows", "wine-start")}
            if not all(t.values()) or (op, c["name"], "windows") not in meta:
                continue
            lin, win, start = (t[k]["median"] for k in ("linux", "windows", "wine-start"))
            net = max(win - start, 0.0)
            ratio = net / lin if lin > 0 else float("inf")
            body.append([
                c["name"], WIN_OP_TITLES[op], f"{lin:.3f}", f"{win:.3f}", f"{start:.3f}",
                f"{net:.3f}", f"{ratio:.2f}", "yes" if ratio <= WIN_GOAL else "no",
            ])
    if not body:
        return []
    head = ["file", "operation", "Linux s", "zwbench.exe s", "Wine start-up s",
            "Windows s", "Windows / Linux", "met"]
    return [
        WIN_TITLE,
        "",
        f"Measured {env.get('date', '?')} on {env.get('cpu', '?')}, {env.get('cores', '?')} "
        f"cores, {env.get('runs', '?')} rounds after "
        f"{env.get('warmup', '?')} warm-up; Zwingel {env.get('revision', '?')}; "
        f"{env.get('wine') or 'Wine'}; the Windows engines built from Debian's sources "
        f"{env.get('windows_libs') or '?'}. "
        "The Windows build's `zwbench.exe` under Wine (its own prefix, one Wine server for all "
        "runs) against the Linux build's `zwbench`, taking turns on the same files; seconds of "
        "wall time, medians. Wine's start-up is `zwbench.exe test` on an empty gzip file, timed "
        "in the same rounds; \"Windows s\" is zwbench.exe's time less that start-up. Goal: "
        f"Windows / Linux at most {WIN_GOAL:.2f} on every row; where a short row misses it, "
        "bench/README.md (*The Windows build under Wine*) says what the difference is.",
        "",
    ] + render(head, body, set(range(2, 7)))


def windows_into(results, md_path):
    """Replaces the Windows section of an existing report (or adds it before the commands)."""
    env, corpus, meta, timing, notes = load(results)
    section = windows_section(env, corpus, meta, timing)
    if not section:
        sys.exit("report.py: no Windows timings in " + results)
    if notes:
        section += ["", "Left out: " + "; ".join(notes) + "."]
    lines = ["# Zwingel benchmark", ""]
    if os.path.exists(md_path):
        with open(md_path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    if WIN_TITLE in lines:
        start = lines.index(WIN_TITLE)
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")),
                   len(lines))
        lines[start:end] = section + [""]
    else:
        at = lines.index("## Commands") if "## Commands" in lines else len(lines)
        lines[at:at] = section + [""]
    with open(md_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    print("\n".join(section))


def markdown(env, corpus, meta, timing, notes, png_name):
    lines = ["# Zwingel benchmark", ""]
    lines.append(
        f"Measured {env.get('date', '?')} on {env.get('cpu', '?')}, {env.get('cores', '?')} cores, "
        f"Linux {env.get('kernel', '?')}; Zwingel {env.get('revision', '?')}, "
        f"{env.get('mode', '?')} run; runs per command: {env.get('runs', '?')} timed after "
        f"{env.get('warmup', '?')} warm-up. Made by `bench/run.sh`."
    )
    lines += [
        "",
        "MB/s is uncompressed bytes (10^6) per second of wall time, median of the runs, for whole "
        "processes that read the input from the page cache and write a real file "
        f"({env.get('scratch', 'on disk')}). "
        "\"x pigz\" divides by pigz's MB/s on the same file; \"CPU s\" (compress tables) is the "
        "user + system time of the whole process tree in seconds, median of the runs; "
        "\"size x pigz\" divides the output size by pigz's; \"out/in\" is the output size as a share of the input. Peak RSS is the "
        "largest resident set of one extra run (`/usr/bin/time -f %M`). Spread is "
        "(slowest - fastest) / median. In each decompress table every decompressor reads the "
        "same file: made by `gzip -6`, by Zwingel itself (`zwbench pack`), or by `bgzip -@2` "
        "(text only); \"x igzip\" divides by igzip's MB/s on that file. \"Zwingel 1 core\" "
        "runs under `taskset -c 0`. "
        "`cat` copies the uncompressed file, the floor of reading and writing.",
        "",
        f"![Throughput per tool and corpus file]({png_name})",
    ]
    for op in OPS:
        table = summary(op, corpus, meta, timing)
        if table:
            lines += ["", f"## {OP_TITLES[op]}", ""] + table
        if op == "pack":
            cores = int(env.get("cores", "1") or 1)
            table = checks(corpus, meta, timing, cores)
            if table:
                lines += [
                    "",
                    "### Compression against its goals",
                    "",
                    f"Goals on the tars: on one thread at most {CHECK_ONE_THREAD_CPU}x the CPU time (user + "
                    f"system, medians) of libdeflate-gzip -6; on all {cores} threads at most "
                    f"{CHECK_ALL_THREADS_WALL}x its wall time (medians, where there are two "
                    f"cores or more); output at most {100 * CHECK_SIZE:.1f} % larger than pigz -6's; "
                    f"peak memory under {check_rss_mib(cores)} MiB ((2 N + 3) x 4 MiB, N MiB and 8 MiB "
                    f"for the program on N = {cores} threads, as the README states).",
                    "",
                ] + table
    for op in OPS:
        for c in corpus:
            rows = measured(meta, timing, op, c["name"])
            if rows:
                lines += ["", f"### {OP_TITLES[op]}: {c['name']}", ""] + detail(op, rows)
    section = windows_section(env, corpus, meta, timing)
    if section:
        lines += [""] + section
    lines += ["", "## Commands"]
    for op in OPS:
        lines += ["", f"{OP_TITLES[op]} (`$TMP` scratch folder, `$BUILD` Release build, "
                  f"`$CORPUS` corpus cache):", ""] + commands(op, corpus, meta)
    lines += [
        "",
        "## Corpus",
        "",
        "| file | size | sha256 (first 16) | made from |",
        "|---|---:|---|---|",
    ]
    for c in corpus:
        lines.append(
            f"| {c['name']} | {c['bytes'] / MIB:.0f} MiB | `{c['sha256'][:16]}` | {c['what']} |"
        )
    lines += ["", "Tools: " + env.get("versions", "?") + "."]
    if notes:
        lines += ["", "## Left out", ""] + [f"- {n}" for n in notes]
    return "\n".join(lines) + "\n"


def gnuplot(results, env, corpus, meta, timing, png_path):
    """Writes chart.gp: one row of panels per operation, one panel per corpus file, one bar per
    tool. Every panel has its own linear scale: zeros run ten times faster than text, and a
    shared or logarithmic axis would hide the differences that matter inside each file. cat is
    named in the panel title rather than drawn: its bar would dwarf the compressors."""
    panels = []
    for op in OPS:
        for c in corpus:
            rows = measured(meta, timing, op, c["name"])
            floor = rows.pop("cat", None)
            dat = os.path.join(results, f"chart-{op}-{c['name']}.dat")
            with open(dat, "w", encoding="utf-8") as f:
                for i, (key, r) in enumerate(rows.items()):
                    colour = int(TOOL_COLOUR[key][1:], 16)
                    f.write(f'{i} {r["mbps"]:.1f} {colour} "{TOOL_LABEL[key]}"\n')
            title = f"{CHART_TITLES[op]}: {c['name']}"
            if floor:
                title += f"  (cat: {floor['mbps']:.0f})"
            panels.append((title, dat, len(rows)))
    columns = max(1, len(corpus))
    gp = [
        f'set terminal pngcairo size {340 * columns + 40},{450 * len(OPS)} font "Sans,10" '
        "noenhanced",
        f'set output "{png_path}"',
        f'set multiplot layout {len(OPS)},{columns} title "Zwingel and its peers: MB/s of uncompressed '
        f'data, higher is better ({env.get("date", "")}, {env.get("cores", "?")} cores, '
        f'{env.get("mode", "")} run)" font "Sans,13" margins 0.05,0.98,0.06,0.94 spacing 0.04,0.08',
        "set style fill solid 0.9 border -1",
        "set boxwidth 0.75",
        "set grid ytics lc rgb '#dddddd'",
        "unset key",
        "set xtics rotate by 40 right nomirror scale 0 font 'Sans,9'",
        "set ytics nomirror font 'Sans,9'",
        "set yrange [0:*]",
        "set offsets 0.5,0.5,graph 0.08,0",  # room above the tallest bar for its label
    ]
    for title, dat, count in panels:
        gp.append(f'set title "{title}" font "Sans,11"')
        if count == 0:
            # An empty panel keeps the grid in step (the bgzip row has text.tar only).
            gp += ["set xrange [-1:1]", "set yrange [0:1]", "set label 1 'no data' at 0,0.5 center",
                   "plot -1 notitle", "unset label 1", "set autoscale x", "set yrange [0:*]"]
            continue
        gp.append(
            f'plot "{dat}" using 1:2:3:xtic(4) with boxes lc rgb variable, '
            f'"" using 1:2:(sprintf("%.0f", $2)) with labels offset 0,0.6 font "Sans,8"'
        )
    gp.append("unset multiplot")
    path = os.path.join(results, "chart.gp")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(gp) + "\n")
    return path


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--windows-into":
        windows_into(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    results, md_path, png_path = sys.argv[1:]
    env, corpus, meta, timing, notes = load(results)
    text = markdown(env, corpus, meta, timing, notes, os.path.basename(png_path))
    with open(md_path, "w", encoding="utf-8") as f:
        f.write(text)
    print(text)
    gnuplot(results, env, corpus, meta, timing, png_path)


if __name__ == "__main__":
    main()
