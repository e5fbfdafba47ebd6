#!/usr/bin/env python3
"""Reading Zwingel's own files and bgzip files against the write floor, interleaved with an
earlier build.

    read_floor.py ZWBENCH BEFORE_ZWBENCH CORPUS_DIR SCRATCH_DIR [--runs N] [--cores 2,8]

The reading rows of cores.py, alone and quicker, for work on the pieces reader: each round runs,
on each core count (taskset -c 0-(N-1)), `zwbench unpack` of both builds (in alternating order),
`cat` of the original (the floor: the same bytes written into the same folder), `bgzip -d -@N`
on the bgzip file and `igzip -d` on one core. Every ratio is the median over the rounds of the
two times taken in the same round. SCRATCH_DIR should be on tmpfs, and the run held under
`flock /work/wt/bench.lock` or the like where others measure too.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cores import FILES, pin, run_timed  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zwbench")
    ap.add_argument("before")
    ap.add_argument("corpus")
    ap.add_argument("scratch")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--cores", default="2,8")
    ap.add_argument("--files", default=",".join(FILES))
    args = ap.parse_args()
    counts = [int(c) for c in args.cores.split(",")]
    files = args.files.split(",")
    s = args.scratch
    os.makedirs(s, exist_ok=True)
    plain, packed = {}, {}
    for name in files:
        plain[name] = os.path.join(s, name)
        subprocess.run(["cp", os.path.join(args.corpus, name), plain[name]], check=True)
        zdir = os.path.join(s, "zw")
        os.makedirs(zdir, exist_ok=True)
        subprocess.run(["cp", plain[name], os.path.join(zdir, name)], check=True)
        subprocess.run([args.zwbench, "pack", os.path.join(zdir, name)], check=True)
        os.remove(os.path.join(zdir, name))
        packed[(name, "zw")] = os.path.join(zdir, name + ".gz")
        packed[(name, "bgzf")] = os.path.join(s, name + ".bgz.gz")
        with open(packed[(name, "bgzf")], "wb") as f:
            subprocess.run(["bgzip", "-@4", "-c", plain[name]], stdout=f, check=True)
    out = os.path.join(s, "out")
    unpacked = os.path.join(s, "unpack")
    os.makedirs(unpacked, exist_ok=True)

    def prepare(name, kind):
        for path in (out, os.path.join(unpacked, name), os.path.join(unpacked, name + ".gz")):
            if os.path.lexists(path):
                os.remove(path)
        if kind:
            os.link(packed[(name, kind)], os.path.join(unpacked, name + ".gz"))

    rows = [(name, kind, n) for n in counts for name in files for kind in ("zw", "bgzf")]
    times = {}
    load = [open("/proc/loadavg").read().split()[0]]
    for r in range(args.runs + 1):  # the first round is a checked warm-up
        for name, kind, n in rows:
            p = pin(n)
            link = os.path.join(unpacked, name + ".gz")
            builds = [("new", args.zwbench), ("before", args.before)]
            if r % 2:
                builds.reverse()
            cmds = [(tool, p + [zw, "--keep-tar", "unpack", link], None, kind)
                    for tool, zw in builds]
            cmds.append(("cat", p + ["cat", plain[name]], out, None))
            cmds.append(("igzip", pin(1) + ["igzip", "-d", "-c", packed[(name, kind)]], out, None))
            if kind == "bgzf":
                cmds.append(("bgzip", p + ["bgzip", "-d", f"-@{n}", "-c", packed[(name, kind)]],
                             out, None))
            for tool, argv, stdout_path, link_kind in cmds:
                prepare(name, link_kind)
                wall, _, _ = run_timed(argv, stdout_path)
                if r == 0:
                    made = stdout_path or os.path.join(unpacked, name)
                    if subprocess.run(["cmp", "-s", made, plain[name]]).returncode != 0:
                        sys.exit(f"read_floor.py: {tool} {name} {kind} wrote other bytes")
                else:
                    times.setdefault((name, kind, n, tool), []).append(wall)
        load.append(open("/proc/loadavg").read().split()[0])
    prepare(files[0], None)

    def ratio(a, b):
        return statistics.median(x / y for x, y in zip(times[a], times[b]))

    print(f"load (1 min) over the rounds: {' '.join(load)}")
    print("| cores | file | kind | new s | before s | new x before | new x cat | before x cat "
          "| new x bgzip | before x bgzip | new x igzip(1) | before x igzip(1) | spread new |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, kind, n in rows:
        k = lambda tool: (name, kind, n, tool)  # noqa: E731
        new, before = times[k("new")], times[k("before")]
        xb = (f"{ratio(k('new'), k('bgzip')):.3f} | {ratio(k('before'), k('bgzip')):.3f}"
              if kind == "bgzf" else "- | -")
        spread = (max(new) - min(new)) / statistics.median(new)
        print(f"| {n} | {name} | {kind} | {statistics.median(new):.4f} | "
              f"{statistics.median(before):.4f} | {ratio(k('new'), k('before')):.3f} | "
              f"{ratio(k('new'), k('cat')):.3f} | {ratio(k('before'), k('cat')):.3f} | {xb} | "
              f"{ratio(k('new'), k('igzip')):.3f} | {ratio(k('before'), k('igzip')):.3f} | "
              f"{spread:.2f} |")


if __name__ == "__main__":
    main()
