#!/usr/bin/env python3
"""Zwingel on 1, 2, 4, 8 and all cores against its peers, held to those cores with taskset.

    cores.py ZWBENCH CORPUS_DIR SCRATCH_DIR BENCH_MD [--runs N] [--cores 1,2,4,8,15]

Every command runs pinned to the first N processors (taskset -c 0-(N-1)); each round runs every
command of every core count once, in turn, so a load that comes and goes falls on all alike; the
figure is the median of the rounds. Compress: text.tar and bin.tar with `zwbench pack`,
`pigz -6 -p N`, `bgzip -@N`, `igzip -3 -T N`, `libdeflate-gzip -6` (one thread) and `cat` (the
write floor). Decompress: the file Zwingel made and a bgzip file of each tar, with `zwbench
unpack`, `igzip -d` (one thread), `bgzip -d -@N` (the bgzip file), `libdeflate-gunzip` and `cat`.
The load (uptime) before and after goes into the report, which replaces the section between
`<!-- cores: begin -->` and `<!-- cores: end -->` of BENCH_MD (or is added at its end).
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time

BEGIN = "<!-- cores: begin -->"
END = "<!-- cores: end -->"
FILES = ["text.tar", "bin.tar"]


def run_timed(argv, stdout_path):
    """Wall seconds, CPU seconds (user + system) and peak RSS in KiB of one run."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if stdout_path:
        out.close()
    if proc.returncode != 0:
        raise RuntimeError(f"{shlex.join(argv)} failed: {err[-300:]!r}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def pin(n):
    return ["taskset", "-c", f"0-{n - 1}"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zwbench")
    ap.add_argument("corpus")
    ap.add_argument("scratch")
    ap.add_argument("bench_md")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="")
    ap.add_argument("--before", default="", help="another zwbench (an earlier build) timed beside")
    ap.add_argument("--before-name", default="an earlier build")
    args = ap.parse_args()
    total = os.cpu_count() or 1
    counts = [int(c) for c in args.cores.split(",")] if args.cores else sorted(
        {c for c in (1, 2, 4, 8) if c < total} | {total})
    zw = args.zwbench
    s = args.scratch
    os.makedirs(s, exist_ok=True)

    # Inputs in the scratch folder (tmpfs): the originals, Zwingel's file and a bgzip file.
    plain, zwgz, bgz = {}, {}, {}
    for name in FILES:
        src = os.path.join(args.corpus, name)
        plain[name] = os.path.join(s, name)
        subprocess.run(["cp", src, plain[name]], check=True)
        zdir = os.path.join(s, "zw")
        os.makedirs(zdir, exist_ok=True)
        subprocess.run(["cp", src, os.path.join(zdir, name)], check=True)
        subprocess.run([zw, "pack", os.path.join(zdir, name)], check=True)
        os.remove(os.path.join(zdir, name))
        zwgz[name] = os.path.join(zdir, name + ".gz")
        bgz[name] = os.path.join(s, name + ".bgz.gz")
        with open(bgz[name], "wb") as f:
            subprocess.run(["bgzip", "-@4", "-c", src], stdout=f, check=True)
    out = os.path.join(s, "out")
    unpacked = os.path.join(s, "unpack")
    os.makedirs(unpacked, exist_ok=True)

    # (operation, file, cores, tool) -> (argv, stdout file, file to remove before and check)
    cmds = {}
    for n in counts:
        p = pin(n)
        for name in FILES:
            src = plain[name]
            cmds[("pack", name, n, "zwingel")] = (p + [zw, "pack", src], None, src + ".gz")
            if args.before:
                cmds[("pack", name, n, "before")] = (p + [args.before, "pack", src], None, src + ".gz")
            cmds[("pack", name, n, "pigz")] = (p + ["pigz", "-6", "-p", str(n), "-k", "-c", src], out, out)
            cmds[("pack", name, n, "bgzip")] = (p + ["bgzip", f"-@{n}", "-c", src], out, out)
            cmds[("pack", name, n, "igzip")] = (p + ["igzip", "-3", "-T", str(n), "-c", src], out, out)
            cmds[("pack", name, n, "libdeflate")] = (p + ["libdeflate-gzip", "-6", "-k", "-c", src], out, out)
            cmds[("pack", name, n, "cat")] = (p + ["cat", src], out, out)
            stored = os.path.join(unpacked, name)
            for kind, gz in (("zw", zwgz[name]), ("bgzf", bgz[name])):
                op = "unpack-" + kind
                # zwbench unpack writes next to its input: a hard link in the output folder.
                link = os.path.join(unpacked, name + ".gz")
                cmds[(op, name, n, "zwingel")] = (p + [zw, "--keep-tar", "unpack", link], None, stored)
                if args.before:
                    cmds[(op, name, n, "before")] = (p + [args.before, "--keep-tar", "unpack", link], None, stored)
                cmds[(op, name, n, "igzip")] = (p + ["igzip", "-d", "-c", gz], out, out)
                cmds[(op, name, n, "libdeflate")] = (p + ["libdeflate-gunzip", "-c", gz], out, out)
                if kind == "bgzf":
                    cmds[(op, name, n, "bgzip")] = (p + ["bgzip", "-d", f"-@{n}", "-c", gz], out, out)
                cmds[(op, name, n, "cat")] = (p + ["cat", src], out, out)

    def prepare(key):
        argv, stdout_path, produced = cmds[key]
        for path in {produced, out, os.path.join(unpacked, key[1])}:
            if path and os.path.exists(path):
                os.remove(path)
        link = os.path.join(unpacked, key[1] + ".gz")
        if os.path.lexists(link):
            os.remove(link)
        if key[0].startswith("unpack") and key[3] in ("zwingel", "before"):
            os.link(zwgz[key[1]] if key[0] == "unpack-zw" else bgz[key[1]], link)

    sizes, rss = {}, {}
    uptime_before = open("/proc/loadavg").read().split()[:3]
    # One checked run of each (warm-up), then the rounds.
    for key in cmds:
        prepare(key)
        argv, stdout_path, produced = cmds[key]
        _, _, peak = run_timed(argv, stdout_path)
        rss[key] = peak
        if key[0] == "pack" and key[3] != "cat":
            sizes[key] = os.path.getsize(produced)
            check = subprocess.run(f"gzip -dc {shlex.quote(produced)} | cmp -s - {shlex.quote(plain[key[1]])}",
                                   shell=True)
            if check.returncode != 0:
                sys.exit(f"cores.py: {key} does not decompress to its input")
        elif key[0] != "pack" and subprocess.run(["cmp", "-s", produced, plain[key[1]]]).returncode != 0:
            sys.exit(f"cores.py: {key} wrote other bytes than the original")
    times = {key: [] for key in cmds}
    cpu = {key: [] for key in cmds}
    for r in range(args.runs):
        print(f"== cores.py: round {r + 1} of {args.runs}", file=sys.stderr)
        for key in cmds:
            prepare(key)
            wall, used, _ = run_timed(*cmds[key][:2])
            times[key].append(wall)
            cpu[key].append(used)
    uptime_after = open("/proc/loadavg").read().split()[:3]
    for key in cmds:
        prepare(key)

    med = {k: statistics.median(v) for k, v in times.items()}
    cmed = {k: statistics.median(v) for k, v in cpu.items()}
    spread = {k: (max(v) - min(v)) / statistics.median(v) for k, v in times.items()}
    mb = {name: os.path.getsize(plain[name]) / 1e6 for name in FILES}
    model = subprocess.run("lscpu | sed -n 's/^Model name: *//p'", shell=True, capture_output=True,
                           text=True).stdout.strip()
    rev = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse", "--short",
                          "HEAD"], capture_output=True, text=True).stdout.strip()

    def ratio(a, b):
        """The median over the rounds of a's time over b's in the same round: the two ran one
        after the other, so a load that comes and goes between rounds cancels out."""
        return statistics.median(x / y for x, y in zip(times[a], times[b]))

    def t(key):
        return f"{med[key]:.3f}" if key in med else "-"

    lines = [BEGIN, "", f"## Every core: 1 to {total} cores", ""]
    lines.append(
        f"Measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} on {model} ({total} cores, "
        f"`lscpu`), Zwingel {rev}, by `bench/run.sh --cores` (`bench/cores.py`): {args.runs} rounds "
        f"after one checked run, every command of every core count once per round in turn, held to "
        f"the first N processors with `taskset -c 0-(N-1)`; inputs and outputs in tmpfs. Figures are "
        f"medians in seconds of wall time; \"x pigz\" is Zwingel's time over pigz's (the median of "
        f"each round's ratio: the two ran one after the other; likewise x igzip, x bgzip and x cat), "
        f"\"size x pigz\" "
        f"its output over pigz's, \"Zwingel before\" the build this one started from "
        f"({args.before_name}) and \"x before\" Zwingel's time over its (per round), CPU s user + system, RSS the peak of the checked run, spread "
        f"(slowest - fastest) / median of Zwingel's runs. Load average (1, 5, 15 min) before: "
        f"{' '.join(uptime_before)}, after: {' '.join(uptime_after)}; the machine was shared with "
        f"builds running beside the benchmark, so rows with a large spread are uncertain.")
    lines += ["", "### Compress", "",
              "| cores | file | Zwingel | Zwingel before | pigz -6 -p N | bgzip -@N | igzip -3 -T N | libdeflate-gzip -6 | cat | x pigz | x before | size x pigz | Zwingel CPU s | libdeflate CPU s | Zwingel RSS | spread |",
              "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]

    def before(k):
        return f"{ratio(k, (k[0], k[1], k[2], 'before')):.2f}" if (k[0], k[1], k[2], "before") in times else "-"

    for n in counts:
        for name in FILES:
            k = lambda tool: ("pack", name, n, tool)
            lines.append(
                f"| {n} | {name} | {t(k('zwingel'))} | {t(k('before'))} | {t(k('pigz'))} | {t(k('bgzip'))} | {t(k('igzip'))} | "
                f"{t(k('libdeflate'))} | {t(k('cat'))} | {ratio(k('zwingel'), k('pigz')):.2f} | {before(k('zwingel'))} | "
                f"{sizes[k('zwingel')] / sizes[k('pigz')]:.4f} | {cmed[k('zwingel')]:.2f} | "
                f"{cmed[k('libdeflate')]:.2f} | {rss[k('zwingel')] / 1024:.1f} MiB | "
                f"{spread[k('zwingel')]:.2f} |")
    for op, title in (("unpack-zw", "Decompress Zwingel's files"), ("unpack-bgzf", "Decompress bgzip files")):
        lines += ["", f"### {title}", "",
                  "| cores | file | Zwingel | Zwingel before | igzip -d (1 thread) | bgzip -d -@N | libdeflate-gunzip | cat | Zwingel MB/s | x igzip | x bgzip | x cat | x before | Zwingel RSS | spread |",
                  "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for n in counts:
            for name in FILES:
                k = lambda tool: (op, name, n, tool)
                zt = med[k("zwingel")]
                xb = f"{ratio(k('zwingel'), k('bgzip')):.2f}" if k("bgzip") in med else "-"
                lines.append(
                    f"| {n} | {name} | {zt:.3f} | {t(k('before'))} | {t(k('igzip'))} | {t(k('bgzip'))} | {t(k('libdeflate'))} | "
                    f"{t(k('cat'))} | {mb[name] / zt:.0f} | {ratio(k('zwingel'), k('igzip')):.2f} | {xb} | "
                    f"{ratio(k('zwingel'), k('cat')):.2f} | {before(k('zwingel'))} | {rss[k('zwingel')] / 1024:.1f} MiB | {spread[k('zwingel')]:.2f} |")
    lines += ["", END]
    section = "\n".join(lines) + "\n"

    text = open(args.bench_md).read() if os.path.exists(args.bench_md) else ""
    if BEGIN in text and END in text:
        before, rest = text.split(BEGIN, 1)
        after = rest.split(END, 1)[1].lstrip("\n")
        text = before + section + ("\n" + after if after else "")
    else:
        text = text.rstrip("\n") + "\n\n" + section
    with open(args.bench_md, "w") as f:
        f.write(text)
    print(section)


if __name__ == "__main__":
    main()
