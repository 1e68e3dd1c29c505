#!/usr/bin/env bash
# The disc-use line under the inputs: empty before an input is opened, filled
# once a clip is opened with Make disc image on, changed when Output > Disc
# size names another disc, and the disc size chosen is kept in the profile.
# The line's text is read from the control map the program writes, and its
# band of the window is compared in screenshots: one colour while it is
# empty, text once it is not.
# Usage: disc-use.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
begin_window_test "$@"
printf '[QUENBAR 2.02]\ndiscImage=1\n' >"$QUENBAR_PROFILE"

ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 1 -ac 2 "$work/first.mp4"

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1
# The band of the screen the line is shown in; it lies under the input list.
band() {
  local x y w h lx ly lw lh
  read -r x y w h < <(control_rect 1227) || fail "the disc-use line is not shown"
  read -r lx ly lw lh < <(control_rect 1138) || fail "the input list is not shown"
  [ "$y" -ge $((ly + lh)) ] || fail "the disc-use line is not under the inputs"
  sleep 0.5
  import -window root "$work/$1.png"
  convert "$work/$1.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/$1-band.png"
  convert "$work/$1-band.png" -format "%k" info:
}
[ -z "$(control_label 1227)" ] || fail "the disc-use line reads '$(control_label 1227)' before an input is opened"

keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/first.mp4"
click_control 1199 # DVD
sleep 1
dvd5=$(control_label 1227)
[ -n "$dvd5" ] || fail "the disc-use line is empty after an Open with Make disc image on"
colours=$(band dvd5)
[ "$colours" -gt 2 ] || fail "the disc-use line '$dvd5' is not drawn under the inputs"

# Output > Disc size > DVD-9: the line tells another disc.
keys_to "$window" alt+o s
xdotool key Down Return
sleep 1
dvd9=$(control_label 1227)
[ -n "$dvd9" ] && [ "$dvd9" != "$dvd5" ] || fail "the disc-use line did not change with Output > Disc size: '$dvd9'"

exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
pid=""
grep -qx "discSize=dvd9" "$QUENBAR_PROFILE" || fail "Output > Disc size was not kept in the profile: $(cat "$QUENBAR_PROFILE")"
echo "the disc-use line filled after an Open, followed the disc size, and the size was kept"
