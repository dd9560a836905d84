#!/usr/bin/env bash
# Writes docs/kdenlive-panel.png: Kdenlive 22.12 under Xvfb with the built
# description in a fresh home, the editors test's project open, its clip
# selected and the effect stack shown. The clicks assume Kdenlive's default
# layout in a 1600 x 1000 window.
#   scripts/kdenlive-screenshot.sh [BUILD_DIR]      (default build/dev, the dev preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
scripts/install-deps.sh kdenlive xvfb dbus xdotool ffmpeg
cmake --build "$build" --target skyfork_editor_descriptions skyfork_frei0r

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/home/run SDL_AUDIODRIVER=dummy
export TMPDIR=$work/home/tmp   # Kdenlive's lock file, kept from other runs
export FREI0R_PATH=$PWD/$build/frei0r-1:/usr/lib/frei0r-1
mkdir -p "$XDG_DATA_HOME/kdenlive/effects" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
cp "$build/share/kdenlive/effects/frei0r_skyfork.xml" "$XDG_DATA_HOME/kdenlive/effects/"
sed "s|@ROOT@|$work|" tests/editors/data/storm.kdenlive > "$work/storm.kdenlive"

display=:$((200 + $$ % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
dbus-run-session -- kdenlive "$work/storm.kdenlive" >"$work/kdenlive.log" 2>&1 &
session=$!
pids+=("$session")
for _ in $(seq 60); do
  window=$(xdotool search --name 'storm' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 1
done
[ -n "${window:-}" ] || { echo "error: Kdenlive did not open a window; see $work/kdenlive.log" >&2; exit 1; }
for child in $(ps -o pid= --ppid "$session"); do pids+=("$child"); done
sleep 3
xdotool windowsize "$window" 1600 1000 windowmove "$window" 0 0
sleep 2
xdotool mousemove 176 540 click 1    # the clip on track V1
sleep 1
xdotool mousemove 1361 952 click 1   # the Effect/Composition Stack tab
xdotool mousemove 700 900            # the pointer out of the picture
sleep 2
ffmpeg -loglevel error -y -f x11grab -video_size 1600x1000 -i "$display" -frames:v 1 \
  -vf crop=650:930:950:35 docs/kdenlive-panel.png
echo "wrote docs/kdenlive-panel.png"
