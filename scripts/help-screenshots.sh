#!/usr/bin/env bash
# Takes the screenshots of the help pages from the real window on a virtual X
# server: the empty window (window.png), the window after a video file was
# opened through the Open dialog (window-input.png), the same window with its
# Output menu open (window-output-menu.png), and with View > Extended view
# switched on (window-extended.png).
# Usage: help-screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
#   BUILD_DIR defaults to build, OUTPUT_DIR to resources/help.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
out=$(cd "${2:-resources/help}" && pwd)

if [ -z "${DISPLAY:-}" ] || [ "${QUENBAR_SHOTS_INNER:-}" != 1 ]; then
  exec env QUENBAR_SHOTS_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$out"
fi

work=$(mktemp -d)
pid=""
made=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
  if [ -n "$made" ]; then rm -rf "$made"; fi
}
trap cleanup EXIT
export QUENBAR_PROFILE="$work/quenbar.ini"

# A short clip with sound, named as a user's file would be. Its folder has a
# fixed name, so that the path the window shows is the same at every run.
shown=/tmp/quenbar-help
if [ -e "$shown" ]; then echo "$shown exists; remove it first"; exit 1; fi
mkdir -p "$shown/videos"
made=$shown
clip="$shown/videos/holiday.mp4"
ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=25:duration=2 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v mpeg4 -c:a aac -shortest "$clip"

# Waits for a window whose title matches $1 and prints its id.
wait_window() {
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  return 1
}

# Reads X, Y, WIDTH and HEIGHT of a window without evaluating any text.
geometry() {
  local key value
  while IFS='=' read -r key value; do
    case "$key" in
      X) X=$value ;; Y) Y=$value ;; WIDTH) WIDTH=$value ;; HEIGHT) HEIGHT=$value ;;
    esac
  done < <(xdotool getwindowgeometry --shell "$1")
}

"$build/quenbar" >"$work/quenbar.log" 2>&1 &
pid=$!
window=$(wait_window '^QUENBAR 2.02$') || { echo "the window did not appear"; cat "$work/quenbar.log"; exit 1; }
sleep 1.5
# The pointer in a corner of the screen, where no tooltip shows.
xdotool mousemove 1279 1023
import -window "$window" "$out/window.png"

# Open: through the File menu when the window has one (F10 opens a GTK menu
# bar, Return takes its first entry), else with the Open button, which sits at
# the same place of the dialog whatever the font's size.
xdotool windowfocus --sync "$window"
xdotool key F10 Return
if ! chooser=$(wait_window '^Please select a video file$' 2>/dev/null); then
  xdotool key Escape
  geometry "$window"
  xdotool mousemove $((X + WIDTH * 190 / 253)) $((Y + HEIGHT * 15 / 138)) click 1
  chooser=$(wait_window '^Please select a video file$') || { echo "the Open dialog did not appear"; exit 1; }
fi
sleep 1
xdotool windowfocus --sync "$chooser"
# A leading "/" opens the chooser's location field.
xdotool type --delay 20 "$clip"
sleep 0.5
xdotool key Return
for _ in $(seq 1 50); do
  xdotool search --onlyvisible --name '^Please select a video file$' >/dev/null 2>&1 || break
  sleep 0.2
done
sleep 2
xdotool mousemove 1279 1023
sleep 0.5
import -window "$window" "$out/window-input.png"

# The Output menu open (Alt+O), with Widescreen and Make disc image. The menu is a
# window of its own, so the picture is cut from the screen over the main window.
xdotool windowfocus --sync "$window"
xdotool key alt+o
sleep 1
geometry "$window"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/window-output-menu.png"
xdotool key Escape
sleep 0.5

# View > Extended view through the menu's mnemonics (Alt+V opens View, x takes
# "Extended view"); the window grows to the right.
geometry "$window"
narrow=$WIDTH
xdotool windowfocus --sync "$window"
xdotool key alt+v
sleep 0.5
xdotool key x
for _ in $(seq 1 50); do
  geometry "$window"
  [ "$WIDTH" -gt "$narrow" ] && break
  sleep 0.2
done
if [ "$WIDTH" -le "$narrow" ]; then echo "the extended view did not open"; exit 1; fi
sleep 2
# The wide window, whole on the virtual screen, so that the picture holds all of it.
xdotool windowmove --sync "$window" 0 0 2>/dev/null || xdotool windowmove "$window" 0 0
xdotool mousemove 1279 1023
sleep 0.5
import -window "$window" "$out/window-extended.png"
echo "wrote $out/window.png, $out/window-input.png, $out/window-output-menu.png and $out/window-extended.png"
