#!/usr/bin/env bash
# Output > Menu...: the dialog opens over the window with the first page of the
# menu drawn from the opened clip (a picture, not a blank), the title typed into
# it changes that picture, the sound chosen through its file dialog is what the
# DVD's menu plays, and the choice made is kept in the profile.
# Usage: menu-dialog.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
begin_window_test "$@"
printf '[QUENBAR 2.02]\ndiscImage=1\n' >"$QUENBAR_PROFILE"

ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 1 -ac 2 "$work/first.mp4"
# The menu's sound, three seconds: the menu's own would last one.
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=3" -ac 2 "$work/tune.wav"

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1
keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/first.mp4"
sleep 1

keys_to "$window" alt+o m
dialog=$(wait_window "^Menu$") || fail "Output > Menu... opened no dialog titled 'Menu'"
sleep 2
shot() {
  import -window "$dialog" "$work/$1.png"
  convert "$work/$1.png" -format "%k" info:
}
colours=$(shot first)
# The gradient, the heading, the thumbnail of the clip's test pattern: many colours.
[ "$colours" -gt 1000 ] || fail "the dialog shows no menu picture ($colours colours)"

# Clicked where they lie in a dialog of 406 x 590: Always, then the title field, where
# typing redraws the preview, then Sound..., then OK.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
click_at() { xdotool mousemove "$((X + WIDTH * $1 / 406))" "$((Y + HEIGHT * $2 / 590))" click 1; sleep 1; }
click_at 20 58
click_at 200 138
xdotool type --delay 20 "Holiday"
# A busy machine may take a while to redraw.
changed=""
for _ in $(seq 1 30); do
  sleep 0.5
  shot titled >/dev/null
  if [ "$(compare -metric AE "$work/first.png" "$work/titled.png" null: 2>&1 || true)" != 0 ]; then
    changed=1
    break
  fi
done
[ -n "$changed" ] || fail "typing a title did not change the preview"
click_at 258 219
choose_file "^Menu sound$" "$work/tune.wav"
click_at 343 565
wait_gone "^Menu$" || fail "OK did not close the dialog"

# A DVD of the clip: its menu plays the tune, as AC-3 like its title's sound.
click_control 1199 # DVD
keys_to "$window" alt+f c
wait_file "$work/first_new.iso" || fail "the disc image was not made"
wait_gone "^Encoding$" || fail "the progress window stayed open"
isoinfo -i "$work/first_new.iso" -x '/VIDEO_TS/VIDEO_TS.VOB;1' >"$work/menu.vob"
sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration -of csv=p=0 "$work/menu.vob")
case "$sound" in
  ac3,2.9*|ac3,3.0*) ;;
  *) fail "the menu does not play the sound chosen: its audio is '$sound'" ;;
esac

exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
pid=""
grep -qx "discMenu=on" "$QUENBAR_PROFILE" || fail "the menu's choice was not kept in the profile: $(cat "$QUENBAR_PROFILE")"
echo "the menu dialog drew the first page, redrew it with a title, its sound played in the menu, and its choice was kept"
