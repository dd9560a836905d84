#!/usr/bin/env bash
# Reproduces the figures of docs/performance.md in one run: the stamp kernels
# side by side (scalar, portable, SSE2, AVX2, AVX-512, and the memory and division
# floors) on the stamps of two frames, whole
# frames through the plug-in, PNG encoding and decoding, `skyfork render`
# with --stats, one frame on 1 to 8 threads (and its scaling plot), tracking, sequence
# scaling with --jobs (and the identity of the output),
# peak resident memory of a 2160p render, the ratios of whole runs around the
# render (PNG against raw output, H.264 against ffmpeg alone, memory of a
# 2160p video and of an 8K still, MLT's OpenFX host against the frei0r
# filter), and a profile of the heavy frame.
#
#   scripts/bench.sh                 everything, results in build/bench/results
#   SKYFORK_BENCH_QUICK=1 scripts/bench.sh   one repetition, shorter sequences
#
# The benchmarks run on one core each, except the frames on several threads;
# the sequences use N workers.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SKYFORK_BENCH_BUILD:-$root/build/bench}
results=${SKYFORK_BENCH_RESULTS:-$build/results}
quick=${SKYFORK_BENCH_QUICK:-0}
cores=$(nproc)
repetitions=5
frames=0-119
if [ "$quick" = 1 ]; then
  repetitions=1
  frames=0-23
fi

# Google Benchmark, bc for the sums, time for peak memory.
"$root/scripts/install-deps.sh" libbenchmark-dev bc time
cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${SKYFORK_BENCH_JOBS:-4}" --target stamp_bench render_bench png_bench video_input_bench track_bench skyfork_cli skyfork_plugin
mkdir -p "$results"
bin=$build/bin
cli=$bin/skyfork

# SKYFORK_BENCH_CPU=N pins the single-core benchmarks to processor N; on a
# shared machine leaving the choice to the scheduler is usually better.
pin=()
if [ -n "${SKYFORK_BENCH_CPU:-}" ]; then pin=(taskset -c "$SKYFORK_BENCH_CPU"); fi

keep() { grep -E "$1" || true; }
section() { printf '\n== %s\n' "$1" | tee -a "$results/summary.txt"; }
: >"$results/summary.txt"
{
  echo "host: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores cores"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "commit: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
} | tee -a "$results/summary.txt"

aggregates=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true)
[ "$repetitions" = 1 ] && aggregates=()

section "stamp kernels on the recorded stamps of each frame (one core)"
"${pin[@]}" "$bin/stamp_bench" "${aggregates[@]}" 2>/dev/null | keep '^BM_|ERROR' | { grep -v -E '_(mean|stddev|cv)' || true; } |
  tee -a "$results/summary.txt"

section "whole frames through the plug-in's exports, 1 to 8 threads per frame (fastest and median)"
"$bin/render_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/render_threads.json" --benchmark_out_format=json 2>/dev/null |
  keep '^BM_|ERROR' | { grep -E '_(min|median) ' || true; } | tee -a "$results/summary.txt"
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  /usr/bin/python3 "$root/scripts/plot-scaling.py" "$results/render_threads.json" "$results/scaling.png" &&
    echo "scaling plot: $results/scaling.png (docs/performance-scaling.png is this plot)" | tee -a "$results/summary.txt"
else
  echo "python3-matplotlib not installed: no scaling plot" | tee -a "$results/summary.txt"
fi

section "PNG encoding and decoding of the rendered frames (one core)"
"${pin[@]}" "$bin/png_bench" 2>/dev/null | keep '^BM_|ERROR' | tee -a "$results/summary.txt"

section "a 1080p H.264 clip decoded by ffmpeg alone and through the input pipe (frames/s)"
"$bin/video_input_bench" "${aggregates[@]}" 2>/dev/null | keep '^BM_|ERROR' | { grep -v -E '_(mean|stddev|cv)' || true; } |
  tee -a "$results/summary.txt"

section "tracking a 1080p H.264 clip on every CPU (frames/s), and the trackers compared on drawn frames"
"$bin/track_bench" "${aggregates[@]}" 2>/dev/null | keep '^BM_|ERROR' | { grep -v -E '_(mean|stddev|cv)' || true; } |
  tee -a "$results/summary.txt"

heavy=(--set "Glow Radius=200" --set "Forking=0.6" --set "Complexity=10" --set "Fractal Type=Spline")

section "skyfork render --stats: the heavy frame at 2160p, four frames, one job"
"$cli" render --size 3840x2160 "${heavy[@]}" --frames 0-3 --jobs 1 --stats -q -y \
  --out "$results/heavy_%d.png" | tee -a "$results/summary.txt"

section "skyfork render --frames $frames at 1920x1080 with --jobs N"
sequence=(render --size 1920x1080 --frames "$frames" --key "Conductivity State@0=0"
  --key "Conductivity State@${frames#*-}=12" -q -y)
base=""
for n in 1 2 4 "$cores"; do
  dir=$results/jobs_$n
  rm -rf "$dir" && mkdir -p "$dir"
  start=$(date +%s.%N)
  "$cli" "${sequence[@]}" --jobs "$n" --out "$dir/f_%03d.png"
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc -l)
  [ -z "$base" ] && base=$seconds
  same=identical
  if [ "$n" != 1 ] && ! diff -rq "$results/jobs_1" "$dir" >/dev/null; then same=DIFFERENT; fi
  printf 'jobs %-3s %7.2f s  speed-up %5.2f  (0.8 N = %5.2f)  output %s to --jobs 1\n' \
    "$n" "$seconds" "$(echo "$base / $seconds" | bc -l)" "$(echo "0.8 * $n" | bc -l)" "$same" |
    tee -a "$results/summary.txt"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results/summary.txt"

section "peak resident memory of one 2160p render (image buffers: input and output, 31.6 MiB each)"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f 'transparent layer: %M KiB peak' "$cli" render --size 3840x2160 "${heavy[@]}" -q -y \
    --out "$results/rss.png" 2>&1 | tee -a "$results/summary.txt"
  /usr/bin/time -f 'input layer composited: %M KiB peak' "$cli" render --input "$results/heavy_0.png" "${heavy[@]}" \
    --set "Composite on Original=on" -q -y --out "$results/rss_input.png" 2>&1 | tee -a "$results/summary.txt"
else
  echo "/usr/bin/time not installed: skipped" | tee -a "$results/summary.txt"
fi

# paired NAME RUNS A... -- B...: runs A and B in turn RUNS times and prints
# the median of the pairs' wall-time ratios A/B with both medians: pairing
# keeps the ratio meaningful on a machine whose speed drifts.
paired() {
  local name=$1 runs=$2
  shift 2
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local ratios=() as=() bs=()
  for _ in $(seq "$runs"); do
    local t0 t1 t2
    t0=$(date +%s.%N); "${a[@]}" >/dev/null 2>&1; t1=$(date +%s.%N); "${b[@]}" >/dev/null 2>&1; t2=$(date +%s.%N)
    as+=("$(echo "$t1 - $t0" | bc -l)") bs+=("$(echo "$t2 - $t1" | bc -l)")
    ratios+=("$(echo "($t1 - $t0) / ($t2 - $t1)" | bc -l)")
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
  printf '%-58s %6.3f  (A %.3f s, B %.3f s, medians of %d pairs)\n' "$name" "$(median "${ratios[@]}")" \
    "$(median "${as[@]}")" "$(median "${bs[@]}")" "$runs" | tee -a "$results/summary.txt"
}

# The peak resident memory of a command's own process (its children, such
# as ffmpeg, not counted), in MB.
own_peak() {
  "$@" >/dev/null 2>&1 &
  local pid=$! peak=0 v
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
    sleep 0.02
  done
  wait "$pid" || true
  echo "$((peak / 1024))"
}

runs=5
[ "$quick" = 1 ] && runs=2
crawl=(--key "Conductivity State@0=0" --key "Conductivity State@239=12")
section "around the render: ratios of whole runs, A against B ($runs pairs each)"
paired "240 x 1080p PNG sequence / the same to --codec raw" "$runs" \
  "$cli" render --size 1920x1080 --frames 0-239 "${crawl[@]}" -q -y --out "$results/seq_%04d.png" -- \
  sh -c "exec '$cli' render --size 1920x1080 --frames 0-239 --key 'Conductivity State@0=0' \
    --key 'Conductivity State@239=12' -q --codec raw --out - >/dev/null"
if command -v ffmpeg >/dev/null; then
  # The same frames from a file through the output options the renderer
  # gives ffmpeg for .mp4: a layer without alpha composited on black, BT.709
  # for HD, tagged so.
  crawl120=(--key "Conductivity State@0=0" --key "Conductivity State@119=6")
  "$cli" render --size 1920x1080 --frames 0-119 "${crawl120[@]}" -q --codec raw --out - >"$results/frames.rgba"
  bt709=(-color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv)
  h264=(-vf "premultiply=inplace=1,pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=limited,\
format=yuv420p,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv"
    -c:v libx264 -pix_fmt yuv420p "${bt709[@]}" -crf 18 -movflags +faststart -f mp4 -y)
  paired "120 x 1080p to H.264 / ffmpeg alone from a file" "$runs" \
    "$cli" render --size 1920x1080 --frames 0-119 "${crawl120[@]}" -q -y --out "$results/clip.mp4" -- \
    ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s 1920x1080 -framerate 25 -i "$results/frames.rgba" \
    "${h264[@]}" "$results/ffmpeg.mp4"
  rm -f "$results/frames.rgba"
  echo "48 x 2160p to ProRes, default jobs: the renderer's own peak $(own_peak "$cli" render --size 3840x2160 \
    --frames 0-47 --key "Conductivity State@0=0" --key "Conductivity State@47=2.4" -q -y \
    --out "$results/prores.mov") MB" | tee -a "$results/summary.txt"
fi
echo "one 8192 x 8192 still on a transparent layer, nothing painted: peak $(own_peak "$cli" render \
  --size 8192x8192 --set "Core Opacity=0" --set "Glow Opacity=0" -q -y --out "$results/big.png") MB" |
  tee -a "$results/summary.txt"
# The same binary with transparent huge pages refused to it (PR_SET_THP_DISABLE
# is 41), against itself with its large buffers advised onto them.
no_huge_pages=(/usr/bin/python3 -c 'import ctypes, os, sys
if ctypes.CDLL(None).prctl(41, 1, 0, 0, 0) != 0: sys.exit("prctl failed")
os.execv(sys.argv[1], sys.argv[1:])')
paired "heavy 2160p still, huge pages / refused them" "$runs" \
  "$cli" render --size 3840x2160 "${heavy[@]}" -q -y --out "$results/huge.png" -- \
  "${no_huge_pages[@]}" "$cli" render --size 3840x2160 "${heavy[@]}" -q -y --out "$results/huge.png"
echo "libraries the command maps at start: $(LD_TRACE_LOADED_OBJECTS=1 "$cli" | wc -l)" |
  tee -a "$results/summary.txt"
melt_ofx=$root/build/mlt/prefix/bin/melt
if [ -x "$melt_ofx" ] && command -v melt >/dev/null && [ -d "$root/build/dev/ofx" ] && [ -d "$root/build/dev/frei0r-1" ]; then
  # Per frame over the same melt without the filter: MLT's OpenFX host
  # (scripts/test-openfx.sh builds it) against Debian's melt with the frei0r filter.
  clip=(-silent -profile atsc_1080p_25 color:0x20406080 in=0 out=99)
  sink=(-consumer avformat:/dev/null f=rawvideo vcodec=rawvideo pix_fmt=rgba real_time=0 terminate_on_pause=1)
  ofx=(env OFX_PLUGIN_PATH="$root/build/dev/ofx" SKYFORK_PLUGIN="$root/build/dev/lib/libskyfork.so")
  f0r=(env FREI0R_PATH="$root/build/dev/frei0r-1" SKYFORK_PLUGIN="$root/build/dev/lib/libskyfork.so")
  paired "MLT OpenFX host: 100 x 1080p with the effect / without" "$runs" \
    "${ofx[@]}" "$melt_ofx" "${clip[@]}" -attach-clip openfx.org.skyfork.Skyfork "${sink[@]}" -- \
    "$melt_ofx" "${clip[@]}" "${sink[@]}"
  paired "Debian's melt: 100 x 1080p with the frei0r filter / without" "$runs" \
    "${f0r[@]}" melt "${clip[@]}" -attach-clip frei0r.skyfork "${sink[@]}" -- melt "${clip[@]}" "${sink[@]}"
fi
rm -rf "$results"/seq_*.png

section "profile of the heavy frame (render_bench, one core)"
if command -v perf >/dev/null 2>&1 &&
  perf record -q -o "$results/heavy.perf" "${pin[@]}" "$bin/render_bench" --benchmark_filter='Heavy2160p/threads:1/' \
    --benchmark_min_time=2 >/dev/null 2>&1; then
  perf report -i "$results/heavy.perf" --no-children --stdio 2>/dev/null | keep '^ +[0-9]' | head -12 |
    tee -a "$results/summary.txt"
else
  echo "perf not available: valgrind --tool=callgrind $bin/render_bench --benchmark_filter=Heavy gives the same table" |
    tee -a "$results/summary.txt"
fi

echo
echo "all results: $results/summary.txt"
