#!/usr/bin/env bash
# Runs the default test suite with every process digesting what it hands the
# board, and writes the sorted digests to the file named (default
# build/stream-digest.txt). Two trees whose files are equal gave the board the
# same streams in every test.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/stream-digest.txt}")
cmake --preset default >/dev/null
cmake --build --preset default -j8 >/dev/null
rm -f "$out.raw"
Q7150_STREAM_DIGEST="$out.raw" ctest --preset default -j8 >/dev/null || { echo "tests failed"; exit 1; }
sort "$out.raw" >"$out"
rm -f "$out.raw"
echo "$(wc -l <"$out") digests in $out"
