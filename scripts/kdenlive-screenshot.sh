#!/usr/bin/env bash
# Writes docs/kdenlive-panel.png: Kdenlive 22.12 under Xvfb with the built
# description in a fresh home, the editors test's project open in the Effects
# workspace, its search finding the effect by "lightning", the clip selected
# and a row's tooltip shown. The clicks assume Kdenlive's first-run layout in
# a 1600 x 1000 window, as tests/editors/kdenlive_test.cpp does.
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
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/home/run SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
export TMPDIR=$work/home/tmp   # Kdenlive's lock file, kept from other runs
export FREI0R_PATH=$PWD/$build/frei0r-1:/usr/lib/frei0r-1
mkdir -p "$XDG_DATA_HOME/kdenlive/effects" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
cp "$build/share/kdenlive/effects/frei0r_skyfork.xml" "$XDG_DATA_HOME/kdenlive/effects/"
sed "s|@ROOT@|$work|" tests/editors/data/storm.kdenlive > "$work/storm.kdenlive"

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
export DISPLAY=$display
dbus-run-session -- kdenlive "$work/storm.kdenlive" >"$work/kdenlive.log" 2>&1 &
session=$!
pids+=("$session")
window=$(timeout 120 xdotool search --sync --onlyvisible --name 'storm / ' 2>/dev/null | head -1 || true)
[ -n "${window:-}" ] || { echo "error: Kdenlive did not open a window; see $work/kdenlive.log" >&2; exit 1; }
for child in $(ps -o pid= --ppid "$session"); do pids+=("$child"); done
sleep 5
xdotool windowsize --sync "$window" 1600 1000 windowmove --sync "$window" 0 0
sleep 3
xdotool mousemove 1510 18 click 1    # the Effects workspace
sleep 3
xdotool mousemove 132 75 click 1 type --delay 40 lightning   # its search
sleep 2
xdotool mousemove 494 712 click 1    # the clip on track V1: its effect stack
sleep 3
xdotool mousemove 346 422 sleep 0.5 mousemove 348 422        # rest on Glow Radius: its tooltip
sleep 3
ffmpeg -loglevel error -y -f x11grab -video_size 1600x1000 -i "$display" -frames:v 1 \
  -vf crop=930:520:0:30 docs/kdenlive-panel.png
echo "wrote docs/kdenlive-panel.png"
