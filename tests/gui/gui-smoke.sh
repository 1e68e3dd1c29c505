#!/usr/bin/env bash
# Starts the program in a real window on a virtual X server and drives it the
# way a user would: through its menu bar and keys. Checks that the dialog is
# drawn, that About shows its box, that Help hands the introduction page to
# the desktop's opener, that two clips added through the menu convert joined
# into one output holding both, that Exit ends the program and leaves its
# settings in the profile, that Make disc image makes a DVD image with a chapter
# per clip, and that a startup failure writes the profile too.
# Usage: gui-smoke.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
begin_window_test "$@"

# The desktop's opener, recording what Help hands it, and the help page it is handed.
stand_in_help "$build"

# Two clips with audio: one second and two seconds.
make_clip() {
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$2" -ac 2 "$1"
}
make_clip "$work/first.mp4" 1
make_clip "$work/second.mkv" 2
make_clip "$work/third.avi" 4

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!

window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1

# The window shows the dialog: a screenshot of it is not one flat colour.
import -window "$window" "$work/shot.png"
colours=$(convert "$work/shot.png" -format "%k" info:)
[ "$colours" -ge 8 ] || fail "the window looks empty ($colours colours)"

# The frame carries its icon once the icons are part of the program.
if [ -f "$source_dir/gui/FrameIcons.cpp" ]; then
  # The window manager property can follow the window's mapping by a moment. grep reads
  # all of xprop's output: an early exit would end xprop by SIGPIPE and fail the pipe.
  has_icon=0
  for _ in $(seq 50); do
    if xprop -id "$window" _NET_WM_ICON | grep "_NET_WM_ICON(CARDINAL)" >/dev/null; then has_icon=1; break; fi
    sleep 0.1
  done
  [ "$has_icon" = 1 ] || fail "the frame has no icon"
fi

# Help > About: a second window with the program's title holds the box.
keys_to "$window" alt+h a
for _ in $(seq 1 50); do
  [ "$(xdotool search --onlyvisible --name "^QUENBAR 2.02$" 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.2
done
boxes=$(xdotool search --onlyvisible --name "^QUENBAR 2.02$" 2>/dev/null | grep -vx "$window" || true)
[ -n "$boxes" ] || fail "Help > About showed no box"
keys_to "$(echo "$boxes" | head -n 1)" Return
for _ in $(seq 1 50); do
  [ "$(xdotool search --onlyvisible --name "^QUENBAR 2.02$" 2>/dev/null | wc -l)" -le 1 ] && break
  sleep 0.2
done
[ "$(xdotool search --onlyvisible --name "^QUENBAR 2.02$" 2>/dev/null | wc -l)" -le 1 ] || fail "the About box did not close"

# Help > Help: the opener gets the introduction page, as one argument.
keys_to "$window" alt+h h
for _ in $(seq 1 50); do
  [ -s "$work/opened.txt" ] && break
  sleep 0.2
done
[ -s "$work/opened.txt" ] || fail "Help did not start the opener"
opened=$(cat "$work/opened.txt")
[ "$opened" = "$page" ] || fail "Help opened '$opened', not '$page'"

# File > Open, File > Add twice, Edit > Remove of the third (the selected one),
# then File > Convert: the joined output holds the first two clips, in 3 seconds.
keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/first.mp4"
keys_to "$window" alt+f a
choose_file "^Please select a video file to add$" "$work/second.mkv"
keys_to "$window" alt+f a
choose_file "^Please select a video file to add$" "$work/third.avi"
keys_to "$window" alt+e r
output="$work/first_new.mpg"
keys_to "$window" alt+f c
wait_file "$output" || fail "Convert wrote no $output"
wait_gone "^Encoding$" || fail "the progress window stayed open"
probe_err=$(ffprobe -v warning -show_entries format=duration -of csv=p=0 "$output" 2>&1 >/dev/null || true)
[ -z "$probe_err" ] || fail "ffprobe reports: $probe_err"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$output")
awk -v d="$duration" 'BEGIN { exit !(d > 2.8 && d < 3.3) }' || fail "the output lasts $duration s, not the 3 s of both clips"
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$output" | sort | tr '\n' ' ')
[ "$streams" = "audio video " ] || fail "the output's streams are '$streams'"

# Keys: letters typed into the output name edit stay there ("t" and "n" are
# accelerators elsewhere), and Return converts, once, into the typed name.
keys_to "$window" Escape
click_control 1135
xdotool key ctrl+a
typed="$work/tn.mpg"
xdotool type --delay 20 "$typed"
sleep 0.3
xdotool key Return
wait_file "$typed" || fail "Return in the output edit did not convert into $typed"
wait_gone "^Encoding$" || fail "the progress window stayed open"
written=$(stat -c %Y.%s "$typed")
sleep 2
xdotool search --onlyvisible --name "^Encoding$" >/dev/null 2>&1 && fail "one Return started a second conversion"
[ "$(stat -c %Y.%s "$typed")" = "$written" ] || fail "one Return wrote the output twice"

# Output > Widescreen is a check item kept in the profile; it starts checked, so this
# unchecks it.
keys_to "$window" alt+o w
sleep 0.3

# Output > Make disc image, DVD, then Convert into a new name: a DVD image beside
# the output with a chapter where each clip starts.
keys_to "$window" alt+o d
sleep 0.3
click_control 1199 # DVD
click_control 1135 # the output name
xdotool key ctrl+a
xdotool type --delay 20 "$work/trip.mpg"
sleep 0.3
keys_to "$window" alt+f c
wait_file "$work/trip.iso" || fail "Make disc image wrote no $work/trip.iso"
wait_gone "^Encoding$" || fail "the progress window stayed open"
chapters=$(lsdvd -c "$work/trip.iso" 2>/dev/null | sed -n 's/^[[:space:]]*Chapter: [0-9]*, Length: 00:00:\([0-9.]*\).*/\1/p' | tr '\n' ' ')
awk -v c="$chapters" 'BEGIN { n = split(c, s, " "); exit !(n == 2 && s[1] > 0.9 && s[1] < 1.1 && s[2] > 1.9 && s[2] < 2.1) }' \
  || fail "the image's chapters last '$chapters' s, not the clips' 1 and 2 s"
ls -A "$work" | grep -q '^\.' && fail "authoring left $(ls -A "$work" | grep '^\.')"

# File > Exit ends the program and writes the profile.
exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
wait "$pid" || fail "the program ended with an error"
pid=""

check_profile() {
  grep -qx '\[QUENBAR 2.02\]' "$QUENBAR_PROFILE" || fail "profile section missing $1"
  for key in left top batch editFilters; do
    grep -q "^$key=" "$QUENBAR_PROFILE" || fail "profile lacks $key $1"
  done
}
check_profile "after Exit"
grep -qx "widescreen=0" "$QUENBAR_PROFILE" || fail "Output > Widescreen was not kept in the profile"
grep -qx "discImage=1" "$QUENBAR_PROFILE" || fail "Output > Make disc image was not kept in the profile"

# Without its encoder module the program says so, and closes as any close does:
# the profile is written.
rm -f "$QUENBAR_PROFILE"
QUENBAR_ENCODER=/nonexistent/rendrel.so "$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
box=$(wait_window "^Load rendrel.so error$") || fail "no message about the missing encoder module"
keys_to "$box" Return
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after the startup failure"
wait "$pid" || true
pid=""
check_profile "after a startup failure"

echo "window drawn; About, Help, Open, Add, Remove, Convert, Widescreen, Make disc image and Exit work from the menu; keys work; profile written"
