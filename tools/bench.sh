#!/usr/bin/env bash
# Builds the benchmarks, optimised as the default preset builds the driver, and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

# Instructions per vertex of one case of a benchmark, from two short callgrind
# runs: the difference of the totals over the difference of the vertices sent,
# so the start-up and the set-up drop out. The benchmark program's own
# instructions (its loop, its arguments) are left out: what is counted is the
# runtime, the client driver and the stand-ins.
# (callgrind merges the objects' identical position-reading thunks into one
# entry under whichever object it met first, so that entry is never taken for
# the program's own.)
instructions_per_vertex() {
  local bench=$1 name=$2 unit=${3:-vertex} dir n total vertices
  local -a t=() v=()
  dir=$(mktemp -d)
  for n in ${4:-10} ${5:-60}; do
    if ! valgrind --tool=callgrind --callgrind-out-file="$dir/$n.out" "$bench" "$name" $n >"$dir/$n.txt" 2>"$dir/$n.err"; then
      echo "$name: callgrind run failed"; rm -rf "$dir"; return 0
    fi
    total=$(callgrind_annotate --show-percs=no --threshold=100 "$dir/$n.out" 2>/dev/null |
      awk -v own="[$(realpath "$bench")]" '/^ *[0-9,]+ +PROGRAM TOTALS/ {gsub(",", "", $1); all = $1}
        /^ *[0-9,]+ / && index($0, own) && !/get_pc_thunk/ {gsub(",", "", $1); mine += $1} END {print all - mine}')
    vertices=$(awk '/^(vertices|texels|units) / {print $2}' "$dir/$n.txt")
    t+=("$total") v+=("$vertices")
  done
  rm -rf "$dir"
  awk -v n="$name" -v u="$unit" -v t0="${t[0]}" -v t1="${t[1]}" -v v0="${v[0]}" -v v1="${v[1]}" \
    'BEGIN { printf "%-44s %8.1f instructions/%s (callgrind)\n", n, (t1 - t0) / (v1 - v0), u }'
}
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bin/pipeline_bench
for c in "triangle strip, smooth" "strip, smooth, colour+normal+vertex" "independent triangles, smooth"; do
  instructions_per_vertex build/bench/bin/pipeline_bench "$c"
done
build/bench/bin/lighting_bench
instructions_per_vertex build/bench/bin/lighting_bench "one directional, specular (fused)"
instructions_per_vertex build/bench/bin/lighting_bench "textured, identity texture matrix"
build/bench/bin/pixels_bench
for c in "glReadPixels window GL_RGBA/UNSIGNED_BYTE" "glReadPixels window GL_LUMINANCE/UNSIGNED_BYTE"; do
  instructions_per_vertex build/bench/bin/pixels_bench "$c" pixel 1 6
done
instructions_per_vertex build/bench/bin/pixels_bench "selection pass, 100 named quads" pass 1 6
build/bench/bin/softrast_bench
build/bench/bin/dlist_bench
build/bench/bin/array_bench
build/bench/bin/board_bench
build/bench/bin/copy_bench

# The same C program on the runtime and on an independent implementation
# (64-bit, every face culled there), case by case: each side runs the case in
# turn five times, each run printing the best of its timed repetitions, so
# that the two sides of a ratio are measured within a second of each other.
# The ratio is that of the bests of the two sides, so that a moment of load on
# the shared machine counts for neither; beside it the median of the ratios of
# the runs made one after the other, which a longer spell of load on the
# machine moves less.
peer=$(mktemp -d)
cc -O2 -DPEER_BENCH_OSMESA bench/peer_bench.c -o "$peer/osmesa" -lOSMesa -lm
for c in "unlit smooth strip, colour+normal+vertex" "one directional light, specular" \
  "one light, colour+normal+vertex" "one light, colour material" "one light, textured" "glDrawArrays, unlit" \
  "glDrawArrays, one light, colour material" "glDrawArrays, one light, colour material, byte colours" \
  "glDrawArrays, unlit, byte colours" \
  "glDrawElements, unlit" "glDrawElements, one light, colour material" \
  "glCallList, unlit" "glCallList, one light, colour material" \
  "one light, colour material, glOrtho" "one light, colour material, default material" \
  "glDrawArrays, lit, glOrtho" "glDrawArrays, lit, default material" "glDrawArrays, lit, glOrtho, default material" \
  "glDrawArrays, lit, GL_NORMALIZE" "glDrawArrays, lit, positional light" "glDrawArrays, lit, flat shading" \
  "glDrawArrays, lit, attenuated positional light" "glDrawArrays, lit, positional light, GL_NORMALIZE" \
  "glCallList, lit, attenuated positional light" \
  "glDrawArrays, lit, second context" "glDrawElements, lit, glOrtho, default material" \
  "glCallList, lit, glOrtho" "glCallList, lit, default material" \
  "glDrawArrays, unlit, colour material enabled" "glCallList, unlit, colour material enabled" \
  "glDrawArrays, lit, textured" "glDrawElements, lit, textured" "glCallList, lit, textured" \
  "glDrawArrays, lit, mipmapped texture" "glDrawArrays, unlit, textured" "glCallList, unlit, textured"; do
  instructions_per_vertex build/bench/bin/peer_bench "$c"
done
instructions_per_vertex build/bench/bin/peer_bench "a sequence of set-ups, one after another"
instructions_per_vertex build/bench/bin/peer_bench "glEvalMesh1, 2^20 segments" vertex 20000 120000
instructions_per_vertex build/bench/bin/peer_bench "glDrawArrays, 2^24 points" vertex 20000 120000
instructions_per_vertex build/bench/bin/peer_bench "glTexImage2D 256x256 GL_RGBA texels" texel 2 6
instructions_per_vertex build/bench/bin/peer_bench "glRasterPos3f calls" call 1 6
instructions_per_vertex build/bench/bin/peer_bench "glBitmap text from font lists, characters" character 1 6
instructions_per_vertex build/bench/bin/peer_bench "glTexSubImage2D 16x16 tiles each drawn, texels" texel 20 120
instructions_per_vertex build/bench/bin/peer_bench "glNewList of a lit strip, compiled vertices" vertex 1 6
instructions_per_vertex build/bench/bin/peer_bench "small draws between glEnable toggles, draws" draw 1 6
instructions_per_vertex build/bench/bin/peer_bench "glBindTexture among 64 textures, binds" bind 1 6
build/bench/bin/peer_bench --list | while IFS= read -r c; do
  for i in 1 2 3 4 5; do
    build/bench/bin/peer_bench "$c" | sed 's/^/ours:/'
    "$peer/osmesa" "$c" | sed 's/^/peer:/'
  done
done >"$peer/runs.txt"
awk -F': ' '{split($1, k, ":"); side = k[1]; sub(/^[a-z]*:/, "", $1)
    if ($2 > best[side, $1]) best[side, $1] = $2; cases[$1] = 1
    if (side == "ours") ours[$1, ++n[$1]] = $2; else ratio[$1, n[$1]] = ours[$1, n[$1]] / $2}
  END {for (c in cases) {
         for (i = 2; i <= n[c]; ++i)  # insertion sort of the run ratios
           for (j = i; j > 1 && ratio[c, j - 1] > ratio[c, j]; --j) {t = ratio[c, j]; ratio[c, j] = ratio[c, j - 1]; ratio[c, j - 1] = t}
         last = c; sub(/.* /, "", last)  # the unit a case counts: the last word of its name, or vertices
         printf "%-44s %12.0f %s/s, peer %12.0f: ratio %.2f (runs: median %.2f)\n", c, best["ours", c],
                last ~ /^(texels|calls|characters|draws|binds)$/ ? last : "vertices",
                best["peer", c], best["ours", c] / best["peer", c], ratio[c, int((n[c] + 1) / 2)]}}' "$peer/runs.txt" | sort
rm -rf "$peer"
