#!/usr/bin/env bash
# Builds the release configuration and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

# Instructions per vertex of one case of a benchmark, from two short callgrind
# runs: the difference of the totals over the difference of the vertices sent,
# so the start-up and the set-up drop out.
instructions_per_vertex() {
  local bench=$1 name=$2 dir n total vertices
  local -a t=() v=()
  dir=$(mktemp -d)
  for n in 10 60; do
    if ! valgrind --tool=callgrind --callgrind-out-file="$dir/$n.out" "$bench" "$name" $n >"$dir/$n.txt" 2>"$dir/$n.err"; then
      echo "$name: callgrind run failed"; rm -rf "$dir"; return 0
    fi
    total=$(awk '/^(summary|totals):/ {print $2; exit}' "$dir/$n.out")
    vertices=$(awk '/^vertices / {print $2}' "$dir/$n.txt")
    t+=("$total") v+=("$vertices")
  done
  rm -rf "$dir"
  awk -v n="$name" -v t0="${t[0]}" -v t1="${t[1]}" -v v0="${v[0]}" -v v1="${v[1]}" \
    'BEGIN { printf "%-30s %12.1f instructions/vertex (callgrind)\n", n, (t1 - t0) / (v1 - v0) }'
}
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bin/pipeline_bench
for c in "triangle strip, smooth"; do instructions_per_vertex build/bench/bin/pipeline_bench "$c"; done
build/bench/bin/lighting_bench
build/bench/bin/pixels_bench
build/bench/bin/softrast_bench
build/bench/bin/dlist_bench
