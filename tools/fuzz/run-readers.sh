#!/usr/bin/env bash
# Fuzzes the WS-Management reply reader and the property-list reader with
# libFuzzer, one after the other.
#   tools/fuzz/run-readers.sh [seconds each] [workers]
# Needs clang and libclang-rt-14-dev, as run.sh. The readers are built with
# clang, coverage and the sanitizers; the libraries below them come from an
# ordinary build.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-120}
workers=${2:-2}
build=build-fuzz
flags="-fsanitize=address,undefined,fuzzer -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"

cmake -S . -B "$build/deps" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF >/dev/null
cmake --build "$build/deps" --target ov_service -j "$(nproc)"
libs=("$build/deps/service/libov_service.a" "$build/deps/platform/libov_platform.a")
system=$(pkg-config --libs Qt6Core libcurl openssl zlib expat libsecret-1)
common=(-std=c++20 $flags -I. -Itests -I"$build/deps/generated" $(pkg-config --cflags Qt6Core))

clang++ "${common[@]}" tools/fuzz/WinRMReplyFuzz.cpp collect/windows/WinRMXML.cpp platform/XmlParser.cpp \
  platform/XmlMarkup.cpp -o "$build/winrm_reply_fuzz" -Wl,--start-group "${libs[@]}" -Wl,--end-group $system -lpthread
clang++ "${common[@]}" tools/fuzz/PropertyListFuzz.cpp platform/PropertyList.cpp platform/XmlParser.cpp \
  platform/XmlMarkup.cpp -o "$build/property_list_fuzz" -Wl,--start-group "${libs[@]}" -Wl,--end-group $system -lpthread

run() {
  local name=$1 dict=$2
  shift 2
  local corpus="$build/corpus-$name"
  mkdir -p "$corpus"
  for file in "$@"; do cp "$file" "$corpus/seed-$(basename "$file")"; done
  ASAN_OPTIONS=detect_leaks=1 "$build/${name}_fuzz" "$corpus" -dict="$dict" -max_len=65536 -rss_limit_mb=4096 \
    -timeout=20 -max_total_time="$seconds" -fork="$workers" -artifact_prefix="$build/$name-" 2>&1 \
    | tee "$build/$name-fuzz.log" | grep -E "^#|INFO: fuzzed|ERROR|crash|timeout|oom" | tail -20
}
run winrm_reply tools/fuzz/winrm.dict tests/fixtures/winrm/*.xml
run property_list tools/fuzz/plist.dict tests/fixtures/plist/*
