#!/usr/bin/env python3
"""One thread's compression cost: `zwbench pack --threads 1` against `libdeflate-gzip -6`.

    one_thread.py ZWBENCH [--before ZWBENCH] [--runs N] [--core K] [--callgrind MIB] FILE...

Every command runs pinned to processor K (taskset -c K, default the last one) on copies of the
files in a scratch folder in /dev/shm; each round runs every command on every file once, in turn,
so a load that comes and goes falls on all alike. Prints, per file, the median CPU seconds (user +
system of the whole process) of each and their ratio to libdeflate-gzip's, the median of the
rounds' ratios with their quartiles (and, with --before, the median of the rounds' new/before). CPU time moves with what else runs on the machine (its caches, its clock); with
--callgrind MIB, the first MIB MiB of each file are also run once under valgrind's callgrind,
whose instruction counts do not move with the load, and their ratios printed.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile


def cpu_seconds(argv, stdout_path):
    with open(stdout_path, "wb") if stdout_path else open(os.devnull, "wb") as out:
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        err = proc.stderr.read()
        proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{' '.join(argv)} failed: {err[-300:]!r}")
    return usage.ru_utime + usage.ru_stime


def instructions(argv, stdout_path, scratch):
    log = os.path.join(scratch, "callgrind.log")
    out = os.path.join(scratch, "callgrind.out")
    cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", f"--log-file={log}"]
    cpu_seconds(cmd + argv, stdout_path)
    text = open(log).read()
    os.remove(out)
    return int(re.search(r"Collected : (\d+)", text).group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zwbench")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--before", default="")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--core", type=int, default=(os.cpu_count() or 1) - 1)
    ap.add_argument("--callgrind", type=int, default=0)
    args = ap.parse_args()

    scratch = tempfile.mkdtemp(prefix="one-thread-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        tools = {"zwingel": args.zwbench}
        if args.before:
            tools["before"] = args.before
        out = os.path.join(scratch, "out.gz")

        def commands(path):
            cmds = {name: ([zw, "--threads", "1", "pack", path], None, path + ".gz")
                    for name, zw in tools.items()}
            cmds["libdeflate"] = (["libdeflate-gzip", "-6", "-k", "-c", path], out, out)
            return cmds

        copies = {}
        for f in args.files:
            copies[f] = os.path.join(scratch, os.path.basename(f))
            shutil.copyfile(f, copies[f])
        pin = ["taskset", "-c", str(args.core)]
        times = {(f, t): [] for f in args.files for t in list(tools) + ["libdeflate"]}
        for _ in range(args.runs + 1):  # the first round warms up
            for f in args.files:
                for tool, (argv, stdout_path, produced) in commands(copies[f]).items():
                    if os.path.exists(produced):
                        os.remove(produced)
                    times[(f, tool)].append(cpu_seconds(pin + argv, stdout_path))
        print(f"one thread on processor {args.core}, {args.runs} rounds, CPU s (user + sys), medians")
        for f in args.files:
            base = times[(f, "libdeflate")][1:]
            line = [os.path.basename(f), f"libdeflate-gzip -6 {statistics.median(base):.3f}"]
            for tool in tools:
                mine = times[(f, tool)][1:]
                ratios = sorted(m / b for m, b in zip(mine, base))
                q1, q3 = ratios[len(ratios) // 4], ratios[(3 * len(ratios)) // 4]
                line.append(f"{tool} {statistics.median(mine):.3f} "
                            f"({statistics.median(ratios):.3f} x, quartiles {q1:.3f}-{q3:.3f})")
            if args.before:
                mine, old = times[(f, "zwingel")][1:], times[(f, "before")][1:]
                line.append(f"zwingel/before {statistics.median(m / o for m, o in zip(mine, old)):.3f}")
            print("  ".join(line))

        if args.callgrind:
            print(f"callgrind, first {args.callgrind} MiB: instructions")
            for f in args.files:
                part = copies[f] + ".head"
                with open(f, "rb") as src, open(part, "wb") as dst:
                    dst.write(src.read(args.callgrind << 20))
                counts = {}
                for tool, (argv, stdout_path, produced) in commands(part).items():
                    if os.path.exists(produced):
                        os.remove(produced)
                    counts[tool] = instructions(argv, stdout_path, scratch)
                line = [os.path.basename(f), f"libdeflate-gzip -6 {counts['libdeflate']:,}"]
                for tool in tools:
                    line.append(f"{tool} {counts[tool]:,} ({counts[tool] / counts['libdeflate']:.3f} x)")
                print("  ".join(line))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
