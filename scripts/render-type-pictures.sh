#!/usr/bin/env bash
# Renders docs/types/*.png, the pictures of docs/lightning-types.md: one per
# lightning type, the bolt over a dark background with the origin marked in
# green and the second point in orange. Needs a built skyfork
# (SKYFORK=path, default build/dev/bin/skyfork) and ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
skyfork=${SKYFORK:-build/dev/bin/skyfork}
out=docs/types
size=400x225
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file, type, origin, second point, conductivity state, more settings
# (Omni and Anywhere fork a lot, as their forks are where they differ).
types=(
  "direction|Direction|100,30|300,195|3|"
  "strike|Strike|50,30|350,195|3|"
  "breaking|Breaking|50,30|350,195|3|"
  "bouncey|Bouncey|50,30|350,195|5|Turbulence=0.7"
  "omni|Omni|200,112|300,112|14|Forking=0.9;Fork Strength=90"
  "anywhere|Anywhere|200,112|300,112|14|Forking=0.9;Fork Strength=90"
  "vertical|Vertical|200,10|300,195|3|"
  "two-way-strike|Two-Way Strike|50,30|350,195|3|"
)
for entry in "${types[@]}"; do
  IFS='|' read -r file type origin second state more <<<"$entry"
  extra=()
  IFS=';' read -ra settings <<<"$more"
  for setting in "${settings[@]}"; do extra+=(--set "$setting"); done
  "$skyfork" render --size "$size" -q -y --set "Lightning Type=$type" --set "Origin=$origin" \
    --set "Contextual Control=$second" --set "Conductivity State=$state" --set "Glow Radius=18" \
    "${extra[@]}" --out "$work/$file.png"
  ox=${origin%,*} oy=${origin#*,} sx=${second%,*} sy=${second#*,}
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=0x141a24:size=$size" -i "$work/$file.png" \
    -filter_complex "[0][1]overlay=format=auto,drawbox=x=$((ox - 3)):y=$((oy - 3)):w=7:h=7:color=0x40e060:t=fill,drawbox=x=$((sx - 3)):y=$((sy - 3)):w=7:h=7:color=0xffa030:t=fill" \
    -frames:v 1 "$out/$file.png"
done
echo "wrote ${#types[@]} pictures to $out"
