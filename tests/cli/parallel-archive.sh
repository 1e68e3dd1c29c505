#!/usr/bin/env bash
# Converting an archive with GNU parallel as the README shows it: one
# quenbar-cli job per input, two at a time. Four small clips must give four
# DVD program streams that ffprobe reads as MPEG-2 video with AC-3 sound and
# that decode without an error, and parallel must exit 0.
# Usage: parallel-archive.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

command -v parallel >/dev/null || fail "GNU parallel is not installed (scripts/install-deps.sh installs it)"

cd "$work"
for i in 1 2 3 4; do
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25:d=1" \
    -f lavfi -i "sine=frequency=$((200 * i)):sample_rate=44100:d=1" -ac 2 -c:v libx264 -pix_fmt yuv420p \
    -c:a aac -shortest "clip$i.mp4"
done

# The README's command, with the build's tool and two jobs at a time.
parallel --will-cite -j2 "$build/quenbar-cli" convert --type dvd --batch ::: ./*.mp4 >parallel.log 2>&1 ||
  { cat parallel.log; fail "parallel exited with $?"; }

for i in 1 2 3 4; do
  out="clip$i.mpg"
  [ -s "$out" ] || { cat parallel.log; fail "$out was not written"; }
  format=$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "$out")
  [ "$format" = mpeg ] || fail "$out is read as '$format', not an MPEG program stream"
  video=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$out" | sed "s/,*$//")
  [ "$video" = "mpeg2video,720,480" ] || fail "$out has the video '$video', not NTSC DVD MPEG-2"
  audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$out")
  [ "$audio" = ac3 ] || fail "$out has the sound '$audio', not AC-3"
  errors=$(ffmpeg -nostdin -v error -i "$out" -f null - 2>&1)
  [ -z "$errors" ] || fail "$out does not decode cleanly: $errors"
done
# Nothing else was written beside the clips: no temporaries left by the parallel jobs.
leftovers=$(find . -name '.*.part' | wc -l)
[ "$leftovers" -eq 0 ] || fail "$leftovers temporary files were left behind"
echo "four clips converted by two parallel jobs"
