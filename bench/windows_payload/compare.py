#!/usr/bin/env python3
"""Sets the decoding figures of the Windows payload reader beside Python's.

Both sides read the same generated payload (about 30 MB of CLIXML, gzip):
Python inflates it with gzip and parses it with xml.etree.ElementTree; the
reader inflates, screens and parses it and lays out the software page.
Run `make bench` first. Usage: compare.py [path of windows_payload_bench]
"""
import json
import os
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "..", "build-bench", "bench", "windows_payload", "windows_payload_bench")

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
    with tempfile.TemporaryDirectory() as folder:
        payload = os.path.join(folder, "payload.gz")
        sizes = subprocess.run([binary, "--write-payload", payload], check=True, capture_output=True, text=True).stdout.split()
        compressed, expanded = int(sizes[1]), int(sizes[3])

        once = subprocess.run([binary, "--once", payload], check=True, capture_output=True, text=True).stdout.split()
        reader_peak_kib = int(once[once.index("peak_kib") + 1])
        reader_base_kib = int(once[once.index("before_kib") + 1])

        run = subprocess.run([binary, "--benchmark_format=json", "--benchmark_filter=BM_WindowsPayloadBlocks",
                              "--benchmark_repetitions=5"], check=True, capture_output=True, text=True)
        results = json.loads(run.stdout)["benchmarks"]
        runs = [b["real_time"] / 1000.0 for b in results if b.get("run_type") == "iteration"]
        reader_best = min(runs)

        python = subprocess.run([sys.executable, "-c", PYTHON_SIDE, payload, "5"], check=True, capture_output=True, text=True)
        py_seconds, py_base_kib, py_peak_kib = python.stdout.split()
        py_seconds = float(py_seconds)

    mib = 1024 * 1024
    print(f"payload: {compressed / mib:.2f} MiB gzip, {expanded / mib:.2f} MiB expanded")
    print(f"reader (blocks, software page): best {reader_best * 1000:.0f} ms"
          f" ({expanded / mib / reader_best:.1f} MiB/s)")
    print(f"python gzip + ElementTree:      best {py_seconds * 1000:.0f} ms"
          f" ({expanded / mib / py_seconds:.1f} MiB/s)")
    print(f"speed-up: {py_seconds / reader_best:.2f}x")
    reader_growth = (reader_peak_kib - reader_base_kib) * 1024
    print(f"reader peak memory: {reader_peak_kib / 1024:.1f} MiB resident"
          f" ({reader_growth / mib:.1f} MiB above the {reader_base_kib / 1024:.1f} MiB before decoding)"
          f" = {reader_peak_kib * 1024 / expanded:.2f}x the expanded size")
    print(f"python peak memory: {int(py_peak_kib) / 1024:.1f} MiB resident"
          f" = {int(py_peak_kib) * 1024 / expanded:.2f}x the expanded size")


if __name__ == "__main__":
    main()
