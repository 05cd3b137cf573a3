#!/usr/bin/env python3
"""Sets the decoding figures of the Windows payload reader beside Python's.

Both sides read the same generated payload (about 30 MB of CLIXML, gzip):
Python inflates it with gzip and parses it with xml.etree.ElementTree; the
reader inflates, screens and parses it and lays out the software page.
Python also inflates it and reads it with iterparse, building a row per
application (every row, and only the 600 the grid shows). The sides run in
alternation; the figures are medians over the rounds.
Run `make bench` first. Usage: compare.py [path of windows_payload_bench] [rounds]
"""
import statistics
import os
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "..", "build-bench", "bench", "windows_payload", "windows_payload_bench")

# gzip + iterparse, building one row (member name -> text) per object of the
# list; argv[3] caps the rows kept (0: keep every row).
PYTHON_ITERPARSE = r"""
import gzip, io, resource, sys, time
import xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
cap = int(sys.argv[3])
NS = "{http://schemas.microsoft.com/powershell/2004/04}"
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    rows, depth, seen = [], 0, 0
    for event, element in ET.iterparse(io.BytesIO(gzip.decompress(data)), events=("start", "end")):
        if event == "start":
            depth += 1
            continue
        depth -= 1
        if element.tag == NS + "Obj" and depth == 5:
            seen += 1
            if not cap or len(rows) < cap:
                rows.append({s.get("N"): s.text for s in element.iter(NS + "S")})
            element.clear()
    elapsed = time.perf_counter() - start
    del rows
    best = elapsed if best is None else min(best, elapsed)
print(best, before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, seen)
"""

PYTHON_SIDE = r"""
import gzip, resource, sys, time
import xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    root = ET.fromstring(gzip.decompress(data))
    elapsed = time.perf_counter() - start
    del root
    best = elapsed if best is None else min(best, elapsed)
print(best, before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_BINARY)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        payload = os.path.join(folder, "payload.gz")
        sizes = subprocess.run([binary, "--write-payload", payload], check=True, capture_output=True, text=True).stdout.split()
        compressed, expanded = int(sizes[1]), int(sizes[3])

        once = subprocess.run([binary, "--once", payload], check=True, capture_output=True, text=True).stdout.split()
        reader_peak_kib = int(once[once.index("peak_kib") + 1])
        reader_base_kib = int(once[once.index("before_kib") + 1])

        # Rounds in alternation: ours, then each Python side.
        ours, tree, every, capped = [], [], [], []
        for _ in range(rounds):
            once = subprocess.run([binary, "--once", payload], check=True, capture_output=True, text=True).stdout.split()
            ours.append(float(once[once.index("ms") + 1]) / 1000.0)
            python = subprocess.run([sys.executable, "-c", PYTHON_SIDE, payload, "1"], check=True, capture_output=True,
                                    text=True).stdout.split()
            tree.append(float(python[0]))
            py_peak_kib = int(python[2])
            python = subprocess.run([sys.executable, "-c", PYTHON_ITERPARSE, payload, "1", "0"], check=True,
                                    capture_output=True, text=True).stdout.split()
            every.append(float(python[0]))
            every_peak_kib = int(python[2])
            python = subprocess.run([sys.executable, "-c", PYTHON_ITERPARSE, payload, "1", "600"], check=True,
                                    capture_output=True, text=True).stdout.split()
            capped.append(float(python[0]))
            capped_peak_kib = int(python[2])
        reader_best = statistics.median(ours)
        py_seconds = statistics.median(tree)
        every_seconds = statistics.median(every)
        capped_seconds = statistics.median(capped)

    mib = 1024 * 1024
    print(f"payload: {compressed / mib:.2f} MiB gzip, {expanded / mib:.2f} MiB expanded")
    print(f"reader (blocks, software page): {reader_best * 1000:.0f} ms"
          f" ({expanded / mib / reader_best:.1f} MiB/s)")
    print(f"python gzip + ElementTree:      {py_seconds * 1000:.0f} ms ({expanded / mib / py_seconds:.1f} MiB/s)")
    print(f"python gzip + iterparse, every row: {every_seconds * 1000:.0f} ms;"
          f" keeping 600 rows: {capped_seconds * 1000:.0f} ms")
    print(f"ratio ours/peer (iterparse, every row): {reader_best / every_seconds:.2f};"
          f" (ElementTree): {reader_best / py_seconds:.2f}")
    reader_growth = (reader_peak_kib - reader_base_kib) * 1024
    print(f"reader peak memory: {reader_peak_kib / 1024:.1f} MiB resident"
          f" ({reader_growth / mib:.1f} MiB above the {reader_base_kib / 1024:.1f} MiB before decoding)"
          f" = {reader_peak_kib * 1024 / expanded:.2f}x the expanded size")
    print(f"python peak memory: ElementTree {py_peak_kib / 1024:.1f} MiB, iterparse every row"
          f" {every_peak_kib / 1024:.1f} MiB, iterparse 600 rows {capped_peak_kib / 1024:.1f} MiB")
    print(f"memory ratio ours/iterparse keeping 600 rows: {reader_peak_kib / capped_peak_kib:.2f}")


if __name__ == "__main__":
    main()
