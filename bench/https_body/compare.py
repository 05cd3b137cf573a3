#!/usr/bin/env python3
"""Sets the HTTPS client beside the curl command line on a 2 MB body.

One server (the tests' fake HTTPS server with its test CA) serves the body
on loopback. Each round runs, in alternation, one process of ours that
fetches the body into memory and one curl that fetches it to /dev/null,
both verifying the server against the test CA, each on a new connection.
The figure is the exchange itself: ours timed around the request (after one
request that starts the libraries), curl's own time_total; ours counts its
page faults during the exchange. Medians over the rounds.
Usage: compare.py [path of https_body_bench] [rounds]
"""
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "..", "build-bench", "bench", "https_body", "https_body_bench")


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_BINARY)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    server = subprocess.Popen([binary, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        url, ca = server.stdout.readline().split()
        our_faults, our_exchange, their_exchange = [], [], []
        for _ in range(rounds):
            out = subprocess.run([binary, "--fetch", url, ca], check=True, capture_output=True, text=True).stdout.split()
            our_exchange.append(float(out[1]))
            our_faults.append(int(out[2]))
            out = subprocess.run(["curl", "-sS", "--cacert", ca, "-o", "/dev/null", "-w", "%{time_total}", url],
                                 check=True, capture_output=True, text=True).stdout
            their_exchange.append(float(out))
    finally:
        server.stdin.close()
        server.wait()
    mine, peer = statistics.median(our_exchange), statistics.median(their_exchange)
    print(f"2,000,000-byte body over HTTPS on loopback, {rounds} rounds in alternation")
    print(f"exchange: ours (into memory) {mine * 1000:.2f} ms, {statistics.median(our_faults):.0f} page faults;"
          f" curl (to /dev/null) {peer * 1000:.2f} ms")
    print(f"ratio ours/peer (exchange): {mine / peer:.2f}")

if __name__ == "__main__":
    main()
