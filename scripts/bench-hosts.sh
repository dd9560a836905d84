#!/usr/bin/env bash
# The cost of a frame inside the GStreamer element and the OBS Studio filter
# against `skyfork render --codec raw --out -` on the same frames: 1920 x 1080
# lavfi test picture, "Strike", the state crawling, one frame at a time on
# all the CPUs this process may use.
#
#   scripts/bench-hosts.sh [BUILD_DIR]      (default build/dev; results in BUILD_DIR/bench-hosts)
#   SKYFORK_BENCH_CPUS=0-3 scripts/bench-hosts.sh   pinned to those CPUs (taskset)
#
# skyfork render and gst-launch-1.0 are timed as whole processes, each at two
# lengths, and the cost of a frame is the difference over the frames between
# them (start-up, registry and PNG decoding cancel out); the median of
# SKYFORK_BENCH_RUNS (default 5) pairs. OBS plays in real time, so its cost
# is OBS's own profiler's: the median of "tick_sources", where OBS runs a
# source's filters, with the filter less the same without it, over about ten
# seconds each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/dev}")
out=$build/bench-hosts
runs=${SKYFORK_BENCH_RUNS:-5}
short=25 long=225
# Pinned, the whole run is: every program it starts inherits the CPUs.
if [ -n "${SKYFORK_BENCH_CPUS:-}" ] && [ -z "${SKYFORK_BENCH_PINNED:-}" ]; then
  SKYFORK_BENCH_PINNED=1 exec taskset -c "$SKYFORK_BENCH_CPUS" "$0" "$@"
fi

"$root/scripts/install-deps.sh" --only gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  ffmpeg obs-studio xvfb dbus libgl1-mesa-dri bc
for built in bin/skyfork gstreamer-1.0/libgstskyfork.so obs-plugins/skyfork.so lib/libskyfork.so; do
  [ -e "$build/$built" ] || { echo "error: $build/$built is not built" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d /tmp/sf.XXXXXX)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080,format=rgba" -frames:v 1 "$work/plate.png"
export GST_PLUGIN_PATH=$build/gstreamer-1.0 GST_REGISTRY=$work/registry.bin
gst-inspect-1.0 skyfork >/dev/null

seconds() {  # seconds COMMAND...: the wall time of one run, output discarded
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>>"$out/errors.txt"
  echo "$EPOCHREALTIME - $start" | bc -l
}
render() {  # render FRAMES
  "$build/bin/skyfork" render --input "$work/plate.png" --frames "0-$(($1 - 1))" --fps 25 --crawl 12 \
    --set "Lightning Type=Strike" --jobs 1 --codec raw --out - --quiet
}
gst() {  # gst FORMAT FRAMES
  gst-launch-1.0 -q filesrc location="$work/plate.png" ! pngdec ! imagefreeze num-buffers="$2" ! \
    video/x-raw,framerate=25/1 ! videoconvert ! "video/x-raw,format=$1" ! skyfork crawl=12 lightning-type=strike ! \
    fakesink
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
per_frame() {  # per_frame COMMAND...: milliseconds a frame, the median of the runs
  for _ in $(seq "$runs"); do
    local a b
    a=$(seconds "$@" "$short")
    b=$(seconds "$@" "$long")
    echo "($b - $a) * 1000 / ($long - $short)" | bc -l
  done | median
}

reference=$(per_frame render)
gst_rgba=$(per_frame gst RGBA)
gst_argb=$(per_frame gst ARGB)

# OBS: a 1080p RGB canvas with one looping media source (the plate as FFV1
# BGRA), with and without the filter, closed by SIGINT.
ffmpeg -loglevel error -y -loop 1 -framerate 25 -i "$work/plate.png" -t 4 -c:v ffv1 -pix_fmt bgra "$work/plate.mkv"
config=$work/home/.config/obs-studio
mkdir -p "$config/basic/profiles/Bench" "$config/basic/scenes" "$config/plugins/skyfork/bin/64bit" \
  "$config/plugins/skyfork/data"
ln -s "$build/obs-plugins/skyfork.so" "$build/lib/libskyfork.so" "$config/plugins/skyfork/bin/64bit/"
printf '%s\n' "[General]" FirstRun=false LastVersion=486539266 EnableAutoUpdates=false ConfirmOnExit=false \
  Pre19Defaults=false Pre21Defaults=false Pre23Defaults=false Pre24.1Defaults=false \
  "[Basic]" Profile=Bench ProfileDir=Bench SceneCollection=Bench SceneCollectionFile=Bench \
  ConfigOnNewProfile=false "[OBSWebSocket]" ServerEnabled=false >"$config/global.ini"
printf '%s\n' "[General]" Name=Bench "[Video]" BaseCX=1920 BaseCY=1080 OutputCX=1920 OutputCY=1080 FPSType=1 \
  FPSInt=25 ColorFormat=RGB >"$config/basic/profiles/Bench/basic.ini"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null & echo "$!"; wait)
read -r xvfb <&3
read -r -t 10 display <&3
tick_sources() {  # tick_sources FILTERS_JSON: OBS's median of tick_sources, in ms
  cat >"$config/basic/scenes/Bench.json" <<EOF
{"name": "Bench", "current_scene": "Scene", "current_program_scene": "Scene", "scene_order": [{"name": "Scene"}],
 "sources": [{"id": "scene", "versioned_id": "scene", "name": "Scene", "settings": {"id_counter": 1, "items": [
   {"name": "Plate", "id": 1, "visible": true, "pos": {"x": 0, "y": 0}, "scale": {"x": 1, "y": 1}, "align": 5}]}},
  {"id": "ffmpeg_source", "versioned_id": "ffmpeg_source", "name": "Plate", "settings": {"local_file": "$work/plate.mkv",
   "is_local_file": true, "looping": true}, "filters": [$1]}]}
EOF
  HOME=$work/home DISPLAY=:$display LIBGL_ALWAYS_SOFTWARE=1 \
    sh -c "trap '' INT; exec dbus-run-session -- obs --multi --disable-updater --disable-shutdown-check" \
    >"$work/obs.log" 2>&1 &
  local session=$!
  sleep 12
  for p in $(pgrep -P "$session"); do kill -INT "$p" 2>/dev/null || true; done
  wait "$session" || true
  cat "$work/obs.log" >>"$out/obs.log"
  grep -o 'tick_sources: min=[^,]*, median=[0-9.]*' "$work/obs.log" | sed 's/.*median=//'
}
obs_without=$(tick_sources "")
obs_with=$(tick_sources '{"id": "skyfork_filter", "versioned_id": "skyfork_filter", "name": "Skyfork",
   "settings": {"lightning_type": 2, "crawl": 12.0}}')
obs=$(echo "$obs_with - $obs_without" | bc -l)

{
  printf 'cost of a 1920 x 1080 frame, "Strike" crawling, all usable CPUs (%s), medians\n' \
    "${SKYFORK_BENCH_CPUS:-unpinned}"
  printf '  %-48s %7.2f ms\n' "skyfork render --jobs 1 --codec raw --out -" "$reference"
  printf '  %-48s %7.2f ms  %.2fx\n' "GStreamer element, RGBA frames" "$gst_rgba" "$(echo "$gst_rgba / $reference" | bc -l)"
  printf '  %-48s %7.2f ms  %.2fx\n' "GStreamer element, ARGB frames (no copy)" "$gst_argb" \
    "$(echo "$gst_argb / $reference" | bc -l)"
  printf '  %-48s %7.2f ms  %.2fx  (tick_sources %.3f ms less %.3f ms)\n' "OBS Studio filter, BGRA frames" "$obs" \
    "$(echo "$obs / $reference" | bc -l)" "$obs_with" "$obs_without"
} | tee "$out/summary.txt"
