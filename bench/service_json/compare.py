#!/usr/bin/env python3
"""Sets the strict typed decode of 20,000 devices beside Python's json.loads.

Both read the same generated device list. The two sides run in
alternation, each taking its best of a few decodes per round; the figure is
the median over the rounds.
Usage: compare.py [path of service_json_bench] [rounds]
"""
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "..", "build-bench", "bench", "service_json", "service_json_bench")

PYTHON_SIDE = r"""
import sys, time
import json
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    devices = json.loads(data)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(best)
"""


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_BINARY)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with tempfile.TemporaryDirectory() as folder:
        reply = os.path.join(folder, "devices.json")
        info = subprocess.run([binary, "--write-list", reply], check=True, capture_output=True, text=True).stdout.split()
        size = int(info[1])
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(float(subprocess.run([binary, "--time", reply, "5"], check=True, capture_output=True,
                                             text=True).stdout))
            theirs.append(float(subprocess.run([sys.executable, "-c", PYTHON_SIDE, reply, "5"], check=True,
                                               capture_output=True, text=True).stdout))
    mine, peer = statistics.median(ours), statistics.median(theirs)
    print(f"device list: {size} bytes, 20,000 devices, {rounds} rounds in alternation")
    print(f"typed decode:      {mine * 1000:.2f} ms")
    print(f"python json.loads: {peer * 1000:.2f} ms")
    print(f"ratio ours/peer: {mine / peer:.2f}")


if __name__ == "__main__":
    main()
