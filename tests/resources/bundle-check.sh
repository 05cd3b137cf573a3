#!/bin/sh
# Every program of resources/ must reach Contents/Resources of the bundle unchanged.
# Usage: bundle-check.sh <source resources folder> <bundle Resources folder> <file>...
set -u
source=$1
bundle=$2
shift 2
failed=0
for file in "$@"; do
    if [ ! -f "$source/$file" ]; then
        echo "missing from the sources: $file"
        failed=1
    elif ! cmp -s "$source/$file" "$bundle/$file"; then
        echo "not in the bundle as written: $file"
        failed=1
    fi
done
exit $failed
