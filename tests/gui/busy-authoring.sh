#!/usr/bin/env bash
# While a Convert makes its disc image the window is busy: Convert (from the
# button or Return), a click on another output type or standard start
# nothing and change nothing, and once the image is made the window converts
# again with the type and standard it had.
# Usage: busy-authoring.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
begin_window_test "$@"
more_cleanup() {
  touch "$work/release"
}
printf '[QUENBAR 2.02]\ndiscImage=1\n' >"$QUENBAR_PROFILE"

# The image writer waits, once it has begun, until the test lets it go on.
mkdir -p "$work/bin"
cat >"$work/bin/genisoimage" <<SCRIPT
#!/bin/sh
: > "$work/started"
while [ ! -f "$work/release" ]; do /bin/sleep 0.1; done
exec /usr/bin/genisoimage "\$@"
SCRIPT
chmod +x "$work/bin/genisoimage"
export PATH="$work/bin:$PATH"

ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 1 -ac 2 "$work/first.mp4"

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1

keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/first.mp4"
click_control 1199 # DVD
click_control 1135 # the output name
xdotool key ctrl+a
xdotool type --delay 20 "$work/trip.mpg"
sleep 0.3
keys_to "$window" alt+f c
wait_file "$work/started" || fail "the authoring never reached the image writer"
wait_gone "^Encoding$" || fail "the progress window stayed open"
written=$(stat -c %Y.%s "$work/trip.mpg")

# The authoring runs: nothing the window is given starts or changes a job.
click_control 1197 # VCD
click_control 1201 # PAL
click_control 1147 # Convert
keys_to "$window" Return
sleep 2
xdotool search --onlyvisible --name "^Encoding$" >/dev/null 2>&1 && fail "a Convert was taken during the authoring"
[ "$(stat -c %Y.%s "$work/trip.mpg")" = "$written" ] || fail "the output was written again during the authoring"
[ -f "$work/trip.iso" ] && fail "the image was put in place before its writer ended"

touch "$work/release"
for _ in $(seq 1 50); do [ -f "$work/trip.iso" ] && break; sleep 0.2; done; [ -f "$work/trip.iso" ] || fail "the disc image was not made"
sleep 1
[ "$(ls "$work"/*.mpg | wc -l)" = 1 ] || fail "more than one conversion ran: $(ls "$work")"

# Idle again: Convert is taken, with the type and the standard chosen before (DVD, NTSC).
keys_to "$window" alt+o d
click_control 1135
xdotool key ctrl+a
xdotool type --delay 20 "$work/again.mpg"
sleep 0.3
keys_to "$window" alt+f c
wait_file "$work/again.mpg" || fail "Convert was not taken once the image was made"
wait_gone "^Encoding$" || fail "the progress window stayed open"
size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$work/again.mpg" | head -n 1 | cut -d, -f1,2)
[ "$size" = "720,480" ] || fail "the clicks during the authoring changed the output to $size"

exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
pid=""
echo "the window took no command while the disc image was made, and converted again after it"
