#!/usr/bin/env python3
"""Sets the snapshot history at the store's limits beside Python's json.load.

The folder holds 60 snapshot files of exactly 8 MiB; the store lists the 50
newest and decodes them. Python reads and parses the same 50 files with
json.load. The sides run in alternation, each in a process of its own; the
figures are medians, with the peak memory above the process's start.
Usage: compare.py [path of snapshot_bench] [rounds]
"""
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "..", "build-bench", "bench", "snapshots", "snapshot_bench")

PYTHON_SIDE = r"""
import json, os, resource, sys, time
folder = sys.argv[1]
names = sorted((n for n in os.listdir(folder) if n.endswith(".json")),
               key=lambda n: os.stat(os.path.join(folder, n)).st_mtime_ns, reverse=True)[:50]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
snapshots = []
for name in names:
    with open(os.path.join(folder, name), "rb") as f:
        snapshots.append(json.load(f))
elapsed = time.perf_counter() - start
print(len(snapshots), elapsed, before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_BINARY)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    read = 50 * 8 * 1024 * 1024
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([binary, "--write-history", folder], check=True, capture_output=True)
        ours, theirs, our_growth, their_growth = [], [], [], []
        for _ in range(rounds):
            out = subprocess.run([binary, "--history", folder], check=True, capture_output=True, text=True).stdout.split()
            ours.append(float(out[1]))
            our_growth.append((int(out[3]) - int(out[2])) * 1024)
            out = subprocess.run([sys.executable, "-c", PYTHON_SIDE, folder], check=True, capture_output=True,
                                 text=True).stdout.split()
            theirs.append(float(out[1]))
            their_growth.append((int(out[3]) - int(out[2])) * 1024)
    mib = 1024 * 1024
    mine, peer = statistics.median(ours), statistics.median(theirs)
    print(f"history: 50 of 60 files of 8 MiB ({read / mib:.0f} MiB read), {rounds} rounds in alternation")
    print(f"store: {mine:.2f} s ({read / mib / mine:.0f} MiB/s), peak {statistics.median(our_growth) / mib:.0f} MiB"
          f" above the start = {statistics.median(our_growth) / read:.2f}x the bytes read")
    print(f"python json.load: {peer:.2f} s ({read / mib / peer:.0f} MiB/s), peak {statistics.median(their_growth) / mib:.0f} MiB"
          f" above the start = {statistics.median(their_growth) / read:.2f}x the bytes read")
    print(f"ratio ours/peer: {mine / peer:.2f}")


if __name__ == "__main__":
    main()
