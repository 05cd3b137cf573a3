#!/bin/sh
# Installs the PowerShell grammar and its parser from the npm registry into the
# build folder, once. node and npm come from Debian (deps/resource-checks.txt).
set -eu
dir=$1
if [ -f "$dir/node_modules/web-tree-sitter/package.json" ] &&
   [ -f "$dir/node_modules/tree-sitter-powershell/tree-sitter-powershell.wasm" ]; then
    exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
    echo "npm is missing: install the packages of deps/resource-checks.txt (scripts/setup.sh)." >&2
    exit 1
fi
mkdir -p "$dir"
[ -f "$dir/package.json" ] || printf '{"private": true}\n' >"$dir/package.json"
# The grammar's own build scripts are not needed: its parser ships as WebAssembly.
npm install --prefix "$dir" --no-audit --no-fund --ignore-scripts --loglevel=error \
    web-tree-sitter@0.25.10 tree-sitter-powershell@0.26.4
