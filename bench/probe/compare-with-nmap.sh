#!/usr/bin/env bash
# Times the network probe beside `nmap -Pn -p 22,5985,5986,135,445` against
# the same loopback hosts, inside a private network namespace where those
# ports are free. Needs root, `make bench` first, and Debian's nmap
# (apt-get install nmap; benchmarks only, so it is not in deps/).
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=build-bench/bench/probe/probe_bench
[[ -x $bench ]] || { echo "build it first: make bench" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "a private network namespace needs root" >&2; exit 1; }
[[ -x /usr/bin/nmap ]] || { echo "needs nmap: apt-get install nmap" >&2; exit 1; }
exec unshare --net -- sh -c 'ip link set lo up && exec "$0" "$@"' "$bench" "$@"
