#!/usr/bin/env bash
# The track list of the extended view: a clip with two audio streams and a
# subtitle stream is opened, its German track unchecked, the other given a
# language, a subtitle file added with Add subtitles; the DVD image Convert
# makes holds exactly those tracks with those languages, as lsdvd reads them.
# Usage: track-list.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
# Wide enough for the extended view with four rows of tracks.
QUENBAR_TEST_SCREEN=1920x1200x24 begin_window_test "$@"
printf '[QUENBAR 2.02]\ndiscImage=1\nextendedView=1\ntype=dvd\nstandard=pal\n' >"$QUENBAR_PROFILE"

# Streams 1 and 2: audio, German and without a language; stream 3: English text subtitles.
printf '1\n00:00:00,000 --> 00:00:01,500\nHello\n' >"$work/cue.srt"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -f lavfi -i "sine=frequency=660:sample_rate=48000" \
  -i "$work/cue.srt" -t 2 -map 0:v -map 1:a -map 2:a -map 3:s -c:v mpeg4 -ac 2 -c:a pcm_s16le -c:s srt \
  -metadata:s:a:0 language=ger -metadata:s:s:0 language=eng "$work/film.mkv"
rm "$work/cue.srt"
mkdir "$work/subs"
printf '1\n00:00:00,200 --> 00:00:01,800\nCiao\n' >"$work/subs/extra.it.srt"

# Waits until the control with id $1 reads $2, or fails.
wait_label() {
  for _ in $(seq 1 100); do
    [ "$(control_label "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  fail "control $1 reads '$(control_label "$1")', not '$2'"
}

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1

keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$work/film.mkv"
sleep 1
wait_label 1310 "Audio 1: stream 1, 2 ch, 48000 Hz"
wait_label 1312 "Subtitles 1: stream 3, text"
[ -n "$(control_tooltip 1330)" ] || fail "the language edit has no tooltip"

# The German track is left out; the other track is French.
click_control 1310
click_control 1331
xdotool key ctrl+a
xdotool type --delay 20 "fra"
xdotool key Tab
sleep 0.5
# A subtitle file, its language from its name.
click_control 1300
choose_file "^Please select a subtitle file to add$" "$work/subs/extra.it.srt"
sleep 1
wait_label 1312 "Subtitles 1: extra.it.srt (added)"

# The file dialog gone, the window takes the keyboard again before the output name is typed.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
click_control 1135 # the output name
xdotool key ctrl+a
xdotool type --delay 20 "$work/disc.mpg"
sleep 0.3
keys_to "$window" alt+f c
# Done once the notice the finished Convert leaves names its image.
for _ in $(seq 1 600); do
  case "$(control_label status_line)" in *disc.iso*) break ;; esac
  sleep 0.2
done
case "$(control_label status_line)" in *disc.iso*) ;; *) fail "the status line says '$(control_label status_line)'" ;; esac
[ -f "$work/disc.iso" ] || fail "no disc image was made"

listing=$(lsdvd -a -s "$work/disc.iso" 2>/dev/null) || fail "lsdvd cannot read the image"
audio=$(grep -o 'Audio: [0-9]*, Language: [a-z-]*' <<<"$listing" | sed 's/.*Language: //' | tr '\n' ' ')
subtitles=$(grep -o 'Subtitle: [0-9]*, Language: [a-z-]*' <<<"$listing" | sed 's/.*Language: //' | tr '\n' ' ')
[ "$audio" = "fr " ] || fail "the disc's audio tracks are '$audio': $listing"
[ "$subtitles" = "it en " ] || fail "the disc's subpicture streams are '$subtitles': $listing"

exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
pid=""
echo "the disc holds the tracks chosen in the list: audio $audio, subpictures $subtitles"
