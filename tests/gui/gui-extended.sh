#!/usr/bin/env bash
# The extended view in a real window on a virtual X server: View > Extended
# view widens the window and is kept in the profile; after File > Open both
# preview panes show a decoded frame that matches the frame the clip holds
# (the output pane after the input's fit to the output size); a range typed
# into the start and end edits (left with Tab) converts to exactly that many
# frames.
# Usage: gui-extended.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

# shellcheck source=window-driving.sh
. "$(dirname "$0")/window-driving.sh"
begin_window_test "$@"

# Four seconds at the NTSC rate, so that an NTSC job takes one source frame per output frame.
clip="$work/clip.avi"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 4 -ac 2 "$clip"

window_width() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p'; }

"$build/quenbar" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1
compact=$(window_width "$window")

# View > Extended view: the window grows by the panel.
keys_to "$window" alt+v x
sleep 1
wide=$(window_width "$window")
[ "$wide" -gt $((compact * 5 / 4)) ] || fail "Extended view left the window $wide pixels wide (compact: $compact)"
# The whole window on the screen, so that a screenshot holds it.
xdotool windowmove --sync "$window" 0 0 2>/dev/null || xdotool windowmove "$window" 0 0
sleep 0.5

keys_to "$window" alt+f o
choose_file "^Please select a video file$" "$clip"
sleep 2

# The panes, where the control map says they are on the screen.
import -window root "$work/shot.png"
source_rect=$(control_rect sourcePane) || fail "no source pane is shown"
output_rect=$(control_rect outputPane) || fail "no output pane is shown"
convert "$work/shot.png" "$work/shot.ppm"
ffmpeg -nostdin -loglevel error -y -i "$clip" -vf "select=eq(n\,0)" -frames:v 1 -f image2 -c:v ppm "$work/source.ppm"
# The output pane shows the frame stretched to the NTSC VCD size, as the input's fit says at open.
ffmpeg -nostdin -loglevel error -y -i "$clip" -vf "select=eq(n\,0),scale=352:240" -frames:v 1 -f image2 \
  -c:v ppm "$work/output.ppm"
python3 - "$work/shot.ppm" "$work/source.ppm" "$work/output.ppm" "$source_rect" "$output_rect" >"$work/panes.txt" <<'PYEOF' || fail "panes: $(cat "$work/panes.txt")"
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])

width, height, shot = read_ppm(sys.argv[1])
problems = []
for name, rect, expected_path in (("source", sys.argv[4], sys.argv[2]), ("output", sys.argv[5], sys.argv[3])):
    left, top, pane_w, pane_h = (int(v) for v in rect.split())
    ew, eh, expected = read_ppm(expected_path)
    scale = min(pane_w / ew, pane_h / eh)
    shown_w, shown_h = round(ew * scale), round(eh * scale)
    x0, y0 = left + (pane_w - shown_w) // 2, top + (pane_h - shown_h) // 2
    lit = 0
    differences = []
    for j in range(1, 20):
        for i in range(1, 20):
            sx, sy = x0 + shown_w * i // 20, y0 + shown_h * j // 20
            got = shot(sx, sy)
            want = expected(min(ew - 1, int((sx - x0 + 0.5) * ew / shown_w)), min(eh - 1, int((sy - y0 + 0.5) * eh / shown_h)))
            lit += any(value > 24 for value in got)
            differences.append(sum(abs(a - b) for a, b in zip(got, want)) / 3)
    differences.sort()
    median = differences[len(differences) // 2]
    print(f"{name}: pane {pane_w}x{pane_h} at {left},{top}; lit {lit}/361; median difference {median:.1f}")
    if lit < 200:
        problems.append(f"the {name} pane is black")
    if median > 12:
        problems.append(f"the {name} pane does not show the clip's frame")
if problems:
    print("; ".join(problems))
    sys.exit(1)
PYEOF

# A range typed into the start and end edits and left with Tab: frames 10 to 59.
click_control 1130
xdotool key ctrl+a
xdotool type --delay 30 10
xdotool key Tab
sleep 0.5
# Tab has taken the focus to the end edit under it.
[ "$(focused_control)" = 1127 ] || fail "Tab from the start edit went to $(focused_control), not to the end edit"
xdotool key ctrl+a
xdotool type --delay 30 59
xdotool key Tab
sleep 0.5
output="$work/clip_new.mpg"
keys_to "$window" alt+f c
wait_file "$output" || fail "Convert wrote no $output"
wait_gone "^Encoding$" || fail "the progress window stayed open"
sleep 1
warnings=$(ffprobe -v warning -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$output" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "ffprobe reports: $warnings"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$output")
[ "$frames" = 50 ] || fail "the range 10 to 59 converted to $frames frames, not 50"

# File > Exit keeps the extended view in the profile.
exit_window "$window"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
wait "$pid" || fail "the program ended with an error"
pid=""
grep -qx "extendedView=1" "$QUENBAR_PROFILE" || fail "the profile does not keep the extended view"

cat "$work/panes.txt"
echo "extended view shown and kept; both panes show the clip's frame; a typed range converts to its 50 frames"
