#!/usr/bin/env bash
# Starts the program in a real window on a virtual X server, checks that the
# dialog is drawn, presses Exit, and checks that the program ends and leaves its
# settings in the profile.  Usage: gui-smoke.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUENBAR_PROFILE="$work/quenbar.ini"

if [ -z "${DISPLAY:-}" ] || [ "${QUENBAR_SMOKE_INNER:-}" != 1 ]; then
  exec env QUENBAR_SMOKE_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name "^QUENBAR 2.02$" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "no window titled 'QUENBAR 2.02' appeared"; cat "$work/out.log"; kill "$pid" 2>/dev/null; exit 1
fi
sleep 1

# The window shows the dialog: a screenshot of it is not one flat colour.
import -window "$window" "$work/shot.png"
colours=$(convert "$work/shot.png" -format "%k" info:)
if [ "$colours" -lt 8 ]; then
  echo "the window looks empty ($colours colours)"; exit 1
fi

# Press Exit: it sits at the same place of the dialog whatever the font's size.
eval "$(xdotool getwindowgeometry --shell "$window")"
exit_x=$((X + WIDTH * 220 / 253))
exit_y=$((Y + HEIGHT * 118 / 138))
xdotool mousemove "$exit_x" "$exit_y" click 1

for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
  echo "Exit did not end the program"; kill "$pid"; exit 1
fi
wait "$pid" || { echo "the program ended with an error"; cat "$work/out.log"; exit 1; }

grep -qx '\[QUENBAR 2.02\]' "$QUENBAR_PROFILE" || { echo "profile section missing"; cat "$QUENBAR_PROFILE"; exit 1; }
for key in left top batch editFilters; do
  grep -q "^$key=" "$QUENBAR_PROFILE" || { echo "profile lacks $key"; cat "$QUENBAR_PROFILE"; exit 1; }
done
echo "window drawn, Exit ended the program, profile written"
