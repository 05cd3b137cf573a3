#!/usr/bin/env bash
# Fuzzes the Windows diagnostic payload reader and layout with libFuzzer.
#   tools/fuzz/run.sh [seconds] [workers]
# Needs clang and libclang-rt-14-dev (not part of `make test`). The reader is
# built with clang, coverage and the address and undefined-behaviour
# sanitizers; the libraries below it come from an ordinary build.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
workers=${2:-4}
build=build-fuzz
flags="-fsanitize=address,undefined,fuzzer -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"

cmake -S . -B "$build/deps" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF >/dev/null
cmake --build "$build/deps" --target ov_collect_mac -j "$(nproc)"

libs=()
for lib in collect/mac/libov_collect_mac.a diagnostics/model/libov_diagnostics_model.a \
           service/libov_service.a platform/libov_platform.a; do
  libs+=("$build/deps/$lib")
done
clang++ -std=c++20 $flags -I. -Itests -I"$build/deps/generated" $(pkg-config --cflags Qt6Core) \
  tools/fuzz/WindowsPayloadFuzz.cpp tests/collect_windows/Gzip.cpp collect/windows/WindowsDiagnostic*.cpp \
  -o "$build/windows_payload_fuzz" \
  -Wl,--start-group "${libs[@]}" -Wl,--end-group \
  $(pkg-config --libs Qt6Core libcurl openssl zlib expat krb5-gssapi libsecret-1) -lpthread

corpus="$build/corpus"
mkdir -p "$corpus"
# Seeds: the recorded documents, sent through the compressing path (first byte 0..11).
i=0
for file in tests/fixtures/clixml/*.xml tests/fixtures/clixml/*.txt; do
  { printf "\\x$(printf %02x $((i % 12)))"; cat "$file"; } > "$corpus/seed-$(basename "$file")"
  i=$((i + 1))
done
ASAN_OPTIONS=detect_leaks=1 "$build/windows_payload_fuzz" "$corpus" -dict=tools/fuzz/clixml.dict \
  -max_len=65536 -rss_limit_mb=4096 -timeout=20 -max_total_time="$seconds" -fork="$workers" \
  -artifact_prefix="$build/" 2>&1 | tee "$build/fuzz.log" | grep -E "^#|INFO: fuzzed|ERROR|crash|timeout|oom" | tail -40
