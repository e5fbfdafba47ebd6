#!/usr/bin/env python3
"""Compression only, on chosen core counts: Zwingel against pigz -6 and an earlier build.

    pack_cores.py ZWBENCH BEFORE_ZWBENCH SCRATCH_DIR FILE... [--runs N] [--cores 1,2,4,8,15]

A focused companion of cores.py for work on the compressor: every round runs, for every file and
core count, the new `zwbench pack`, the earlier one and `pigz -6 -p N` once each, in turn and
pinned with taskset -c 0-(N-1), so a load that comes and goes falls on all alike. Prints per file
and core count the medians of wall time, the ratios new / pigz and before / pigz (the median of
the rounds' ratios), CPU time, peak RSS and the size against pigz's, with the load before and
after. SCRATCH_DIR should be in tmpfs (/dev/shm); the files are copied there.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import time


def run_timed(argv):
    """Wall seconds, CPU seconds (user + system) and peak RSS in KiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{argv} failed: {err[-300:]!r}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zwbench")
    ap.add_argument("before")
    ap.add_argument("scratch")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cores", default="1,2,4,8,15")
    args = ap.parse_args()
    cores = [int(c) for c in args.cores.split(",")]
    os.makedirs(args.scratch, exist_ok=True)
    inputs = {}
    for path in args.files:
        name = os.path.basename(path)
        for who in ("new", "before", "pigz"):
            dst = os.path.join(args.scratch, who, name)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if not os.path.exists(dst):
                shutil.copyfile(path, dst)
        inputs[name] = {w: os.path.join(args.scratch, w, name) for w in ("new", "before", "pigz")}

    def commands(n, src):
        pin = ["taskset", "-c", f"0-{n - 1}"]
        return {
            "new": pin + [args.zwbench, "pack", src["new"]],
            "before": pin + [args.before, "pack", src["before"]],
            "pigz": pin + ["pigz", "-6", "-p", str(n), "-k", "-f", src["pigz"]],
        }

    results = {}  # (file, n, who) -> list of (wall, cpu, rss)
    print(f"load before: {load()}", flush=True)
    for name, src in inputs.items():  # warm-up
        for who, argv in commands(cores[-1], src).items():
            run_timed(argv)
    for r in range(args.runs):
        for name, src in inputs.items():
            for n in cores:
                for who, argv in commands(n, src).items():
                    results.setdefault((name, n, who), []).append(run_timed(argv))
        print(f"round {r + 1} done, load {load()}", flush=True)
    print(f"load after: {load()}")
    print("file      cores  new_s  before_s  pigz_s  new/pigz  before/pigz  new/before"
          "  new_cpu  new_MiB  before_MiB  size/pigz")
    for name, src in inputs.items():
        size_pigz = os.path.getsize(src["pigz"] + ".gz")
        size_new = os.path.getsize(src["new"] + ".gz")
        for n in cores:
            new = results[(name, n, "new")]
            before = results[(name, n, "before")]
            pigz = results[(name, n, "pigz")]
            med = lambda rows, i: statistics.median(x[i] for x in rows)
            ratio = lambda a, b: statistics.median(x[0] / y[0] for x, y in zip(a, b))
            print(f"{name:9} {n:5}  {med(new, 0):.3f}  {med(before, 0):8.3f}  {med(pigz, 0):6.3f}"
                  f"  {ratio(new, pigz):8.2f}  {ratio(before, pigz):11.2f}  {ratio(new, before):10.2f}"
                  f"  {med(new, 1):7.2f}  {max(x[2] for x in new) / 1024:7.0f}"
                  f"  {max(x[2] for x in before) / 1024:10.0f}  {size_new / size_pigz:9.4f}")


if __name__ == "__main__":
    main()
