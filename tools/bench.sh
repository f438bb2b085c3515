#!/usr/bin/env bash
# Builds the release configuration and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bin/pipeline_bench
build/bench/bin/lighting_bench
build/bench/bin/pixels_bench
build/bench/bin/softrast_bench
build/bench/bin/dlist_bench
