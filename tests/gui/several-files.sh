#!/usr/bin/env bash
# Several files at once, the keys and the layout in a real window on a virtual
# X server, driven by xdotool:
# - the input list has the focus at start, and Tab goes through the controls
#   in the order they are laid out;
# - Ctrl+O with every file of a folder chosen in the one GTK dialog opens them
#   in the dialog's order, and the bad one among them is told in one box;
# - Ctrl+Shift+O (Add) starts in the folder Open was last left in, not in the
#   folder the program started in;
# - Ctrl+S saves the project; a real XDND drop of a clip and that project
#   (from a GTK drag source of our own, the same drop a plain GTK window is
#   shown to receive) opens the project first and adds the clip to it;
# - a path typed into the input field opens with Return; Return in the output
#   edit converts, and the status line's tooltip holds its whole notice;
# - the window grows, its input list with it, and does not shrink past its
#   controls; F1 opens the help page, Ctrl+Q leaves;
# - at a 15-point desktop font and at GDK_SCALE=2, with the extended view,
#   every control of the control map has at least the size it asks for and
#   lies inside the window.
# Usage: several-files.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=window-driving.sh
. "$here/window-driving.sh"
QUENBAR_TEST_SCREEN=2560x1600x24 begin_window_test "$@"
helpers=()
more_cleanup() {
  for helper in "${helpers[@]}"; do kill "$helper" 2>/dev/null || true; done
}

# The desktop's opener, recording what Help hands it, and the help page it is handed.
stand_in_help "$build"

make_clip() {
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=s=160x120:r=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 1 -ac 2 "$1"
}
# The folder chosen from: three clips and a file that only calls itself a video.
mkdir -p "$work/clips" "$work/more"
for name in a.mp4 b.mkv c.avi; do make_clip "$work/clips/$name"; done
echo "not a video" >"$work/clips/bad.avi"
make_clip "$work/more/d.mp4"
make_clip "$work/more/e.mp4"

drag=(/usr/bin/python3 "$here/../support/xdnd.py")

# Every box on screen other than the main window (a tooltip is a window named after the program).
other_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" || true); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = quenbar ] || echo "$id"
  done
}
list_is() {
  local got=""
  for _ in $(seq 1 50); do
    got=$(control_lines 1138)
    [ "$got" = "$1" ] && return 0
    sleep 0.2
  done
  fail "$2: the inputs are '$got', not '$1'"
}
# Presses a key in the main window and waits for the file dialog named $2.
dialog_by_key() {
  keys_to "$window" "$1"
  local chooser
  chooser=$(wait_window "$2") || fail "$1 opened no dialog '$2'"
  sleep 0.5
  echo "$chooser"
}
# Drags from the drag source window to the middle of window $1.
drag_to() {
  local sx sy tx ty
  eval "$(xdotool getwindowgeometry --shell "$source_window")"
  sx=$((X + WIDTH / 2)); sy=$((Y + HEIGHT / 2))
  eval "$(xdotool getwindowgeometry --shell "$1")"
  tx=$((X + WIDTH / 2)); ty=$((Y + HEIGHT / 2))
  xdotool mousemove "$sx" "$sy"; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  for i in $(seq 1 20); do
    xdotool mousemove $((sx + (tx - sx) * i / 20)) $((sy + (ty - sy) * i / 20)); sleep 0.05
  done
  sleep 0.3
  xdotool mousemove $((tx + 2)) $((ty + 2)); sleep 0.3
  xdotool mouseup 1
}
# Starts a drag source offering the files given.
start_source() {
  # A source leaves once its drag is over; the next one is a window of its own.
  [ -n "${source_pid:-}" ] && { wait "$source_pid" 2>/dev/null || true; }
  "${drag[@]}" source "$@" 2>>"$work/drag.log" &
  source_pid=$!
  helpers+=($!)
  source_window=$(wait_window "^quenbar drag source$") || fail "the drag source did not appear"
  xdotool windowmove --sync "$source_window" 1800 100 2>/dev/null || xdotool windowmove "$source_window" 1800 100
  sleep 0.5
}

# The program runs in the clips' folder, where its first file dialog starts.
(cd "$work/clips" && exec "$build/quenbar") >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_window "^QUENBAR 2.02$") || fail "no window titled 'QUENBAR 2.02' appeared"
sleep 1
[ "$(focused_control)" = 1138 ] || fail "the focus is on $(focused_control) at start, not on the input list"

# Ctrl+O, every file of the clips' folder chosen at once with Ctrl+A.
chooser=$(dialog_by_key ctrl+o "^Please select a video file$")
keys_to "$chooser" ctrl+a Return
wait_gone "^Please select a video file$" || fail "the Open dialog stayed open"
# One box for the bad file; the three clips are open, in the dialog's order.
for _ in $(seq 1 50); do [ -n "$(other_windows)" ] && break; sleep 0.2; done
boxes=$(other_windows)
[ "$(echo "$boxes" | grep -c .)" = 1 ] || fail "the bad file among four gave $(echo "$boxes" | grep -c .) boxes, not one"
keys_to "$boxes" Return
for _ in $(seq 1 50); do [ -z "$(other_windows)" ] && break; sleep 0.2; done
[ -z "$(other_windows)" ] || fail "a second box followed the first"
list_is "$work/clips/a.mp4|$work/clips/b.mkv|$work/clips/c.avi" "Open of four files"

# Tab from the input list goes through the controls in the order of reading: each next
# control lies lower, or on the same row further right; the round ends where it began.
keys_to "$window" Escape
click_control 1138
order=()
for _ in $(seq 1 30); do
  xdotool key Tab
  sleep 0.3
  now=$(focused_control)
  # The toolkit keeps the focus of a check box with its text on the left in a part of its
  # own, which the map does not know by id: that step is not measured.
  [ -n "$now" ] || continue
  [ "$now" = 1138 ] && break
  order+=("$now")
done
[ "${#order[@]}" -ge 10 ] || fail "Tab went round only ${order[*]}"
# Start the round at the input field, the first control of the window.
start=0
for i in "${!order[@]}"; do [ "${order[$i]}" = 1206 ] && start=$i; done
round=("${order[@]:$start}" 1138 "${order[@]:0:$start}")
previous=""
for id in "${round[@]}"; do
  read -r x y w h < <(control_rect "$id") || fail "control $id has the focus but is not shown"
  if [ -n "$previous" ]; then
    read -r px py pw ph <<<"$previous"
    below=$((y >= py + ph - 4))
    beside=$((y + h / 2 > py && y + h / 2 < py + ph && x > px))
    [ "$below" = 1 ] || [ "$beside" = 1 ] || fail "Tab went from ($previous) to $id at ($x $y $w $h): out of the layout's order (${round[*]})"
  fi
  previous="$x $y $w $h"
done

# Open of a file in another folder, typed into the dialog: it replaces the selected input.
keys_to "$window" ctrl+o
choose_file "^Please select a video file$" "$work/more/d.mp4"
list_is "$work/clips/a.mp4|$work/clips/b.mkv|$work/more/d.mp4" "Open of a typed file"
# Ctrl+Shift+O starts where Open was left: Ctrl+A there chooses that folder's two clips.
chooser=$(dialog_by_key ctrl+shift+o "^Please select a video file to add$")
keys_to "$chooser" ctrl+a Return
wait_gone "^Please select a video file to add$" || fail "the Add dialog stayed open"
list_is "$work/clips/a.mp4|$work/clips/b.mkv|$work/more/d.mp4|$work/more/d.mp4|$work/more/e.mp4" \
  "Add in the folder Open was left in"
[ -z "$(other_windows)" ] || fail "Add of two clips showed a box"

# Ctrl+S saves the project of the five inputs.
chooser=$(dialog_by_key ctrl+s "^QUENBAR 2.02 - save project file$")
keys_to "$chooser" ctrl+a
xdotool type --delay 20 "$work/trip.qpf"
sleep 0.5
xdotool key Return
for _ in $(seq 1 50); do [ -f "$work/trip.qpf" ] && break; sleep 0.2; done
[ -f "$work/trip.qpf" ] || { import -window root /tmp/w2/save.png; fail "Ctrl+S wrote no project: $(ls "$work") $(other_windows | xargs -r -n1 xdotool getwindowname)"; }
sleep 0.5

# The drop: a plain GTK window receives the two files, then the program does.
"${drag[@]}" target >"$work/plain.txt" 2>>"$work/drag.log" &
helpers+=($!)
plain=$(wait_window "^quenbar plain drop target$") || fail "the plain drop target did not appear"
xdotool windowmove --sync "$plain" 1800 600 2>/dev/null || xdotool windowmove "$plain" 1800 600
sleep 0.5
start_source "$work/clips/c.avi" "$work/trip.qpf"
drag_to "$plain"
for _ in $(seq 1 50); do [ "$(wc -l <"$work/plain.txt")" -ge 2 ] && break; sleep 0.2; done
[ "$(cat "$work/plain.txt")" = "$(printf '%s\n%s' "$work/clips/c.avi" "$work/trip.qpf")" ] \
  || fail "the plain GTK window received '$(cat "$work/plain.txt")'"
start_source "$work/clips/c.avi" "$work/trip.qpf"
drag_to "$window"
sleep 1
# The project replaces the inputs with its own five (the same), then the clip follows them.
saved="$work/clips/a.mp4|$work/clips/b.mkv|$work/more/d.mp4|$work/more/d.mp4|$work/more/e.mp4"
list_is "$saved|$work/clips/c.avi" "the drop of a clip and a project"
wait "$source_pid" 2>/dev/null || true
sleep 0.5
[ -z "$(other_windows)" ] || fail "the drop showed a box: $(other_windows | xargs -r -n1 xdotool getwindowname)"

# A path typed into the input field and Return: it replaces the selected input (c.avi).
keys_to "$window" Escape
click_control 1206
xdotool key ctrl+a
xdotool type --delay 20 "$work/clips/b.mkv"
sleep 0.3
xdotool key Return
list_is "$saved|$work/clips/b.mkv" "the typed path"
sleep 1
[ -z "$(other_windows)" ] || fail "Return in the input field showed a box or started a job"

# Return in the output edit converts; the notice of a long name, cut in the status line,
# is whole in its tooltip.
keys_to "$window" Escape
click_control 1135
xdotool key ctrl+a
long="$work/an_output_name_long_enough_that_the_status_line_cannot_show_all_of_its_notice.mpg"
xdotool type --delay 10 "$long"
sleep 0.3
xdotool key Return
wait_file "$long" || fail "Return in the output edit did not convert into the name typed"
wait_gone "^Encoding$" || fail "the progress window stayed open"
# The file is there while the job still runs, and the progress window may not have shown
# yet: the wait is for the notice the job leaves when it ends, not for any text.
for _ in $(seq 1 300); do
  case "$(control_label status_line)" in *"$(basename "$long")"*) break ;; esac
  sleep 0.2
done
notice=$(control_label status_line)
case "$notice" in *"$(basename "$long")"*) ;; *) fail "the status line says '$notice'" ;; esac
[ "$(control_tooltip status_line)" = "$notice" ] || fail "the status line's tooltip is '$(control_tooltip status_line)'"

# The window grows, the list with it; it does not shrink past what its controls ask.
read -r x y w h < <(control_rect 1138)
xdotool windowsize --sync "$window" 1400 1100 2>/dev/null || xdotool windowsize "$window" 1400 1100
sleep 1
read -r x2 y2 w2 h2 < <(control_rect 1138)
[ "$w2" -gt $((w + 200)) ] && [ "$h2" -gt $((h + 200)) ] || fail "the list stayed $w2 x $h2 in a larger window (was $w x $h)"
xdotool windowsize "$window" 200 150
sleep 1
read -r fx fy fw fh fminw fminh < <(awk '$1 == "frame" { print $2, $3, $4, $5, $6, $7 }' "$QUENBAR_CONTROL_MAP")
[ "$fw" -ge "$fminw" ] && [ "$fh" -ge "$fminh" ] || fail "the window shrank to $fw x $fh, below its least $fminw x $fminh"

# F1 opens the help page.
keys_to "$window" F1
for _ in $(seq 1 50); do [ -s "$work/opened.txt" ] && break; sleep 0.2; done
[ "$(cat "$work/opened.txt" 2>/dev/null)" = "$page" ] || fail "F1 opened '$(cat "$work/opened.txt" 2>/dev/null)'"

# Ctrl+Q leaves, once told Yes to leaving the inputs not saved since the project.
keys_to "$window" ctrl+q
answer_exit "$window"
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not end the program"
pid=""

# At a large desktop font and at twice the desktop's scale, the extended view with an input:
# every control has the size it asks for (an edit's width is the toolkit's default, so only
# its height counts) and lies inside the window. The screenshots are kept for a look.
printf '[QUENBAR 2.02]\nextendedView=1\n' >"$QUENBAR_PROFILE"
mkdir -p "$work/large/gtk-3.0"
printf '[Settings]\ngtk-font-name=Sans 15\n' >"$work/large/gtk-3.0/settings.ini"
for look in "XDG_CONFIG_HOME=$work/large" "GDK_SCALE=2"; do
  rm -f "$QUENBAR_CONTROL_MAP"
  env "$look" "$build/quenbar" >"$work/out.log" 2>&1 &
  pid=$!
  window=$(wait_window "^QUENBAR 2.02$") || fail "no window at $look"
  xdotool windowmove --sync "$window" 0 0 2>/dev/null || xdotool windowmove "$window" 0 0
  sleep 1
  chooser=$(dialog_by_key ctrl+o "^Please select a video file$")
  keys_to "$chooser" ctrl+l
  xdotool type --delay 20 "$work/clips/a.mp4"
  xdotool key Return
  wait_gone "^Please select a video file$" || fail "the Open dialog stayed open at $look"
  sleep 2
  import -window root "$work/look.png"
  python3 - "$QUENBAR_CONTROL_MAP" "$look" >"$work/look.txt" <<'PYEOF' || fail "$(cat "$work/look.txt")"
import sys
lines = open(sys.argv[1]).read().splitlines()
frame = [int(v) for v in lines[0].split()[1:5]]
problems = []
for line in lines[1:]:
    fields = line.split("\t")[0].split()
    ident, name, kind = fields[1], fields[2], fields[3]
    x, y, w, h, bw, bh, shown = (int(v) for v in fields[4:11])
    if not shown or kind in ("wxStatusBar",):
        continue
    label = line.split("\t")[1] if "\t" in line else ""
    if kind != "wxTextCtrl" and w < bw:
        problems.append(f"{kind} {ident} '{label}' is {w} of {bw} pixels wide")
    if h < bh:
        problems.append(f"{kind} {ident} '{label}' is {h} of {bh} pixels high")
    if x < frame[0] or y < frame[1] or x + w > frame[0] + frame[2] or y + h > frame[1] + frame[3]:
        problems.append(f"{kind} {ident} '{label}' leaves the window")
if problems:
    print(sys.argv[2] + ": " + "; ".join(problems))
    sys.exit(1)
PYEOF
  keys_to "$window" ctrl+q
  answer_exit "$window"
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not end the program at $look"
  pid=""
done

echo "focus and Tab order, several files in one dialog with one box for the bad one, Add where Open was," \
  "Ctrl+S, a real drop of a clip and a project, a typed path, resizing, F1, Ctrl+Q and the large font and scale work"
