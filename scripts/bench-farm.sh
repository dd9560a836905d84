#!/usr/bin/env bash
# The cost model of docs/farm.md: frames per core-second of whole
# `skyfork render` frames (render, PNG encoding, the file written), at
# 1920x1080 and 3840x2160, with the defaults and with the heavy settings of
# scripts/bench.sh, each frame a new bolt (the state crawling). A frame is
# rendered on one thread (--jobs 1 --threads 1, pinned to one core), as farm
# tasks with one frame per CPU run; core-seconds are the process's user +
# system CPU time. A last line renders the 1080p defaults with every core, to
# show what a machine's cores give together.
#
#   scripts/bench-farm.sh [FRAMES]     (default 24 frames a case; results in build/bench/farm.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SKYFORK_BENCH_BUILD:-$root/build/bench}
frames=${1:-24}
"$root/scripts/install-deps.sh" libbenchmark-dev bc time
cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${SKYFORK_BENCH_JOBS:-4}" --target skyfork_cli skyfork_plugin >/dev/null
cli=$build/bin/skyfork
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
results=$build/farm.txt
cpu=${SKYFORK_BENCH_CPU:-0}

heavy=(--set "Glow Radius=200" --set "Forking=0.6" --set "Complexity=10" --set "Fractal Type=Spline")
{
  echo "host: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
  echo "commit: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown), $frames frames a case"
  printf '%-10s %-9s %12s %14s %12s\n' size settings core-seconds frames/core-s s/frame
} | tee "$results"
measure() {  # label size settings-label pin... -- render options
  local size=$1 label=$2
  shift 2
  local pin=("$@")
  rm -f "$out"/*
  local seconds
  seconds=$( { /usr/bin/time -f '%U %S' "${pin[@]}" "$cli" render --size "$size" --frames "0-$((frames - 1))" \
    --crawl 24 --fps 24 "${settings[@]}" -q --out "$out/f_%04d.png" "${parallel[@]}" >/dev/null; } 2>&1 |
    tail -1 | awk '{ print $1 + $2 }')
  printf '%-10s %-9s %12.2f %14.2f %12.3f\n' "$size" "$label" "$seconds" \
    "$(echo "$frames / $seconds" | bc -l)" "$(echo "$seconds / $frames" | bc -l)" | tee -a "$results"
}
parallel=(--jobs 1 --threads 1)
for size in 1920x1080 3840x2160; do
  settings=()
  measure "$size" defaults taskset -c "$cpu"
  settings=("${heavy[@]}")
  measure "$size" heavy taskset -c "$cpu"
done
settings=()
parallel=(--jobs "$(nproc)" --threads 1)
measure 1920x1080 "defaults, all $(nproc) cores:"
echo "results: $results"
