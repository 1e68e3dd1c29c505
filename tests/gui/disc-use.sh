#!/usr/bin/env bash
# The disc-use line under the inputs: empty before an input is opened, filled
# once a clip is opened with Make disc image on, changed when Output > Disc
# size names another disc, and the disc size chosen is kept in the profile.
# xdotool reads no label, so the line's band of the window is compared in
# screenshots: one colour while it is empty, text once it is not.
# Usage: disc-use.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

if [ -z "${DISPLAY:-}" ] || [ "${QUENBAR_DISCUSE_INNER:-}" != 1 ]; then
  exec env QUENBAR_DISCUSE_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QUENBAR_PROFILE="$work/quenbar.ini"
printf '[QUENBAR 2.02]\ndiscImage=1\n' >"$QUENBAR_PROFILE"

fail() { echo "$*"; [ -f "$work/out.log" ] && cat "$work/out.log"; exit 1; }

ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 1 -ac 2 "$work/first.mp4"

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"

# The band of the line, as a share of a window of 506 x 442: below the inputs, left of
# the list's buttons.
band() {
  import -window "$window" "$work/$1.png"
  convert "$work/$1.png" -resize 506x442! \
    -crop "396x22+12+393" +repage "$work/$1-band.png"
  convert "$work/$1-band.png" -format "%k" info:
}
colours=$(band empty)
[ "$colours" -le 2 ] || fail "the disc-use line shows something ($colours colours) before an input is opened"

keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/first.mp4"
xdotool mousemove "$((X + WIDTH * 324 / 506))" "$((Y + HEIGHT * 148 / 442))" click 1 # DVD
sleep 1
colours=$(band dvd5)
[ "$colours" -gt 2 ] || fail "the disc-use line is empty after an Open with Make disc image on"

# Output > Disc size > DVD-9: the line tells another disc.
keys_to "$window" alt+o s
xdotool key Down Return
sleep 1
band dvd9 >/dev/null
[ "$(compare -metric AE "$work/dvd5-band.png" "$work/dvd9-band.png" null: 2>&1 || true)" != 0 ] \
  || fail "the disc-use line did not change with Output > Disc size"

exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
pid=""
grep -qx "discSize=dvd9" "$QUENBAR_PROFILE" || fail "Output > Disc size was not kept in the profile: $(cat "$QUENBAR_PROFILE")"
echo "the disc-use line filled after an Open, followed the disc size, and the size was kept"
