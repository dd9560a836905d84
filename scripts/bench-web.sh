#!/usr/bin/env bash
# The web module's benchmarks (docs/performance.md, "WebAssembly"): the
# default 1080p frame in the module under Node against the native render on
# one thread (bench/rgba_render_bench, the same layer and values), in turns
# so that the machine's drift touches both alike; then a point dragged in
# the playground in chromium, in draft pictures per second. Results in
# build/bench/results/web.txt.
#   scripts/bench-web.sh            five turns
#   SKYFORK_BENCH_CPU=3 scripts/bench-web.sh   both renders pinned to CPU 3
set -euo pipefail
cd "$(dirname "$0")/.."
turns=${SKYFORK_BENCH_TURNS:-5}
results=build/bench/results
mkdir -p "$results"
scripts/install-deps.sh libbenchmark-dev emscripten esbuild chromium ffmpeg
cmake --preset bench >/dev/null
cmake --build build/bench -j "${SKYFORK_BENCH_JOBS:-4}" --target rgba_render_bench skyfork_plugin
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "${SKYFORK_BENCH_JOBS:-4}"
node_dir=build/web-node
[ -d "$node_dir/node_modules/playwright-core" ] || SKYFORK_WEB_SETUP_ONLY=1 scripts/test-web.sh

pin=()
if [ -n "${SKYFORK_BENCH_CPU:-}" ]; then pin=(taskset -c "$SKYFORK_BENCH_CPU"); fi
out="$results/web.txt"
: >"$out"
for scene in defaults strike; do
  filter=$([ "$scene" = defaults ] && echo Defaults1080p || echo Strike1080p)
  for turn in $(seq "$turns"); do
    wasm=$("${pin[@]}" node bench/web/render_bench.mjs build/wasm/web/package 30 "$scene" |
      sed -n 's/.*"minMs":\([0-9.]*\).*/\1/p')
    native=$("${pin[@]}" build/bench/bin/rgba_render_bench --benchmark_filter="$filter" \
      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
      sed -n 's/^"[^"]*_median",[0-9]*,\([0-9.]*\),.*/\1/p')
    ratio=$(echo "scale=2; $wasm / $native" | bc)
    echo "$scene turn $turn: module $wasm ms, native one thread $native ms, ratio $ratio" | tee -a "$out"
  done
done
for ratio in defaults strike; do
  median=$(grep "^$ratio " "$out" | sed 's/.*ratio //' | sort -n | sed -n "$(((turns + 1) / 2))p")
  echo "$ratio: median ratio $median (target: within 3)" | tee -a "$out"
done
NODE_PATH="$PWD/$node_dir/node_modules" CHROMIUM="$(command -v chromium)" \
  node bench/web/playground_bench.mjs build/wasm/web/playground 4 | tee -a "$out"
