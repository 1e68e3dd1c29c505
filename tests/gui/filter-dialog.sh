#!/usr/bin/env bash
# Starts the program on a virtual X server with "editFilters" set in its
# profile and opens an H.264 clip: the filter dialog shows, listing the clip's
# components; Properties on a line opens the property frame "Filter" at the
# screen's corner; after both close, Exit leaves the main section of the
# profile as it was.
# Usage: filter-dialog.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
begin_window_test "$@"
printf '[QUENBAR 2.02]\neditFilters=1\n' >"$QUENBAR_PROFILE"

ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" -f lavfi -i "sine=f=440:r=48000" \
  -t 1 -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/clip.mp4"

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no main window appeared"
sleep 2

keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/clip.mp4"

dialog=$(wait_window "^QUENBAR 2.02 - filter properties$") || fail "the filter dialog did not appear"
sleep 0.5
import -window "$dialog" "$work/dialog.png"
colours=$(convert "$work/dialog.png" -format "%k" info:)
[ "$colours" -ge 4 ] || fail "the filter dialog looks empty ($colours colours)"

# The first line selected: the property frame opens at the screen's corner, and Cancel closes it.
keys_to "$dialog" Home alt+p
frame=$(wait_window "^Filter$") || fail "Properties opened no property frame"
sleep 0.5
import -window "$frame" "$work/frame.png"
colours=$(convert "$work/frame.png" -format "%k" info:)
[ "$colours" -ge 4 ] || fail "the property frame looks empty ($colours colours)"
eval "$(xdotool getwindowgeometry --shell "$frame")"
[ "$X" -le 10 ] && [ "$Y" -le 40 ] || fail "the property frame is at ($X, $Y), not at the corner"
keys_to "$frame" Escape
wait_gone "^Filter$" || fail "the property frame stayed open"

keys_to "$dialog" Escape
wait_gone "^QUENBAR 2.02 - filter properties$" || fail "the filter dialog stayed open"

exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
wait "$pid" || fail "the program ended with an error"
pid=""
grep -qx '\[QUENBAR 2.02\]' "$QUENBAR_PROFILE" || fail "the main section header changed"
grep -qx 'editFilters=1' "$QUENBAR_PROFILE" || fail "editFilters was not kept"
echo "filter dialog: ok"
