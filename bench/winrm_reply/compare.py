#!/usr/bin/env python3
"""Sets the WS-Management reply reader beside Python's ElementTree.

Both read the same generated Receive reply (about 1 MB, 102 streams). The
two sides run in alternation, each taking its best of a few parses per
round; the figure is the median over the rounds. Python keeps what the
reader keeps: every stream's name, command and text.
Usage: compare.py [path of winrm_reply_bench] [rounds]
"""
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "..", "build-bench", "bench", "winrm_reply", "winrm_reply_bench")

PYTHON_SIDE = r"""
import sys, time
import xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
SHELL = "{http://schemas.microsoft.com/wbem/wsman/1/windows/shell}"
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    root = ET.fromstring(data)
    streams = [(s.get("Name"), s.get("CommandId"), (s.text or "").strip()) for s in root.iter(SHELL + "Stream")]
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(best)
"""


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_BINARY)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with tempfile.TemporaryDirectory() as folder:
        reply = os.path.join(folder, "reply.xml")
        info = subprocess.run([binary, "--write-reply", reply], check=True, capture_output=True, text=True).stdout.split()
        size, streams = int(info[1]), int(info[3])
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(float(subprocess.run([binary, "--time", reply, "20"], check=True, capture_output=True,
                                             text=True).stdout))
            theirs.append(float(subprocess.run([sys.executable, "-c", PYTHON_SIDE, reply, "20"], check=True,
                                               capture_output=True, text=True).stdout))
    mine, peer = statistics.median(ours), statistics.median(theirs)
    print(f"reply: {size} bytes, {streams} streams, {rounds} rounds in alternation")
    print(f"reader:            {mine * 1000:.2f} ms")
    print(f"python ElementTree: {peer * 1000:.2f} ms")
    print(f"ratio ours/peer: {mine / peer:.2f}")


if __name__ == "__main__":
    main()
