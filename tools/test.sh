#!/usr/bin/env bash
# Builds the tree in the normal and the sanitizer configuration and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
presets=("$@"); [ ${#presets[@]} -gt 0 ] || presets=(default asan)
for p in "${presets[@]}"; do
  echo "=== preset $p"
  cmake --workflow --preset "$p"
done
