#!/usr/bin/env bash
# The window's choices stay what the user made them, through real events on a
# virtual X server: the standard kept in the profile is the one the window
# starts with; DVD chosen with the third of three joined inputs selected is
# still what Convert writes once another input is selected; Save project typed
# as "gift" writes gift.qpf with the type and standard in it; the type,
# standard and project are kept in the profile; at the next start, with the
# profile saying VCD NTSC, the project reopened from the File menu's recent
# projects converts as DVD PAL again; converting over the output asks first
# (No leaves it, Yes replaces it); and Exit with changes not saved asks.
# Usage: window-choices.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
begin_window_test "$@"

for name in first second third; do
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 0.5 -ac 2 "$work/$name.mp4"
done
output="$work/first_new.mpg"

# The output's frame size as ffprobe reads it, "WIDTHxHEIGHT".
frame_size() {
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of default=nw=1:nk=1 "$1" | paste -sd x
}
# Waits until the program has ended.
wait_end() {
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}
start() {
  "$build/quenbar" >"$work/out.log" 2>&1 &
  pid=$!
  window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
  sleep 1
}
convert_now() {
  keys_to "$window" alt+f c
}

# First start: the profile says PAL, which the window takes.
printf '[QUENBAR 2.02]\nstandard=pal\n' >"$QUENBAR_PROFILE"
start
keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/first.mp4"
for name in second third; do
  keys_to "$window" alt+f a
  choose_file "^Please select a video file to add$" "$work/$name.mp4"
done
click_control 1199 # DVD, with the third input selected
keys_to "$window" alt+e r # the second input is selected now
convert_now
wait_file "$output" || fail "Convert wrote no $output"
wait_gone "^Encoding$" || fail "the progress window stayed open"
size=$(frame_size "$output")
[ "$size" = "720x576" ] || fail "Convert wrote $size, not the DVD PAL chosen (720x576)"

# Save project, typed without an extension.
keys_to "$window" alt+f s
choose_file "save project file$" "$work/gift"
for _ in $(seq 1 50); do [ -f "$work/gift.qpf" ] && break; sleep 0.2; done
[ -f "$work/gift.qpf" ] || fail "Save project typed as gift wrote no gift.qpf: $(ls "$work")"
[ ! -e "$work/gift" ] || fail "Save project wrote gift as well"
[ "$(stat -c %s "$work/gift.qpf")" = $((285 + 2 * 1104)) ] || fail "gift.qpf has $(stat -c %s "$work/gift.qpf") bytes"
type_byte=$(od -An -tu1 -j $((285 + 959)) -N1 "$work/gift.qpf" | tr -d ' ')
standard_byte=$(od -An -tu1 -j $((285 + 946)) -N1 "$work/gift.qpf" | tr -d ' ')
[ "$type_byte" = 4 ] && [ "$standard_byte" = 2 ] || fail "gift.qpf records type $type_byte, standard $standard_byte"

# Saved: Exit asks nothing and leaves.
keys_to "$window" alt+f x
wait_end || fail "Exit after saving did not end the program (did it ask?)"
pid=""
grep -qx "type=dvd" "$QUENBAR_PROFILE" || fail "the type was not kept: $(cat "$QUENBAR_PROFILE")"
grep -qx "standard=pal" "$QUENBAR_PROFILE" || fail "the standard was not kept"
grep -qx "recentProject1=$work/gift.qpf" "$QUENBAR_PROFILE" || fail "the project is not among the recent ones"

# Second start with the profile saying VCD NTSC: the recent project brings DVD PAL back.
sed -i 's/^type=.*/type=vcd/; s/^standard=.*/standard=ntsc/' "$QUENBAR_PROFILE"
start
keys_to "$window" alt+f 1
sleep 2
before=$(stat -c %Y.%s "$output")
sleep 1
# The output is there: Convert asks, and No leaves it.
convert_now
box=$(wait_window "^Replace output$") || fail "Convert over $output did not ask"
keys_to "$box" Escape
wait_gone "^Replace output$" || fail "the question stayed open"
sleep 1
[ "$(stat -c %Y.%s "$output")" = "$before" ] || fail "No to the question still wrote $output"
convert_now
box=$(wait_window "^Replace output$") || fail "the second Convert did not ask"
keys_to "$box" Return
wait_gone "^Replace output$" || fail "the question stayed open"
for _ in $(seq 1 150); do
  [ "$(stat -c %Y.%s "$output")" != "$before" ] && break
  sleep 0.2
done
wait_gone "^Encoding$" || fail "the progress window stayed open"
[ "$(stat -c %Y.%s "$output")" != "$before" ] || fail "Yes to the question did not replace $output"
size=$(frame_size "$output")
[ "$size" = "720x576" ] || fail "the reopened project converted as $size, not DVD PAL (720x576)"

# A change not saved: Exit asks; Return answers Yes and the program ends.
keys_to "$window" alt+e r
keys_to "$window" alt+f x
box=$(wait_window "^Exit$") || fail "Exit with an input removed and not saved did not ask"
keys_to "$box" Return
wait_end || fail "Yes to leaving did not end the program"
pid=""

echo "the type across rows, the standard from the profile, gift.qpf with type and standard, the recent project, the replace question and the unsaved-changes question work in the window"
