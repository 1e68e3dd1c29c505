# Helpers the window tests share for driving the program under a virtual X
# server with xdotool. Sourced at a test's start, before begin_window_test.

# The start every window test shares: runs the sourcing script again on a virtual X server of
# its own (screen QUENBAR_TEST_SCREEN, 1024x768x24 unless set), then gives it a work folder
# ($work, removed at exit together with the program $pid it started), a profile and a control
# map there. A test with more to undo at exit defines more_cleanup. Call: begin_window_test "$@"
begin_window_test() {
  if [ "${QUENBAR_WINDOW_TEST:-}" != "$0" ]; then
    # A server number of this run's own to start the search from: window tests started at the
    # same moment would otherwise race for the same free one.
    exec env QUENBAR_WINDOW_TEST="$0" xvfb-run -a -n $((200 + $$ % 700)) \
      -s "-screen 0 ${QUENBAR_TEST_SCREEN:-1024x768x24}" "$0" "$@"
  fi
  work=$(mktemp -d)
  pid=""
  created_page=""
  trap end_window_test EXIT
  export QUENBAR_PROFILE="$work/quenbar.ini"
  export QUENBAR_CONTROL_MAP="$work/controls.txt"
}
end_window_test() {
  if declare -F more_cleanup >/dev/null; then more_cleanup || true; fi
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$created_page" ] && rm -f "$created_page"
  rm -rf "$work"
}
# Puts a stand-in for the desktop's opener on PATH, which records what it is asked to open in
# $work/opened.txt, and sets $page to the introduction help page in build folder $1, standing
# in for it (until the exit) when the pages have not been copied there.
stand_in_help() {
  mkdir -p "$work/bin"
  cat >"$work/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.txt"
OPENER
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
  page="$1/help/introduction.html"
  if [ ! -f "$page" ]; then
    mkdir -p "$1/help"
    echo "<html><body>stand-in</body></html>" >"$page"
    created_page="$page"
  fi
}
# Ends the test with message $*, and the end of the program's log.
fail() {
  echo "$*"
  [ -f "$work/out.log" ] && tail -n 40 "$work/out.log"
  exit 1
}

# Waits for a window whose name matches $1; prints its id.
wait_window() {
  local found=""
  for _ in $(seq 1 150); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.2
  done
  return 1
}
# Waits until no visible window's name matches $1.
wait_gone() {
  for _ in $(seq 1 600); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
# Waits up to two minutes for file $1 to appear.
wait_file() {
  for _ in $(seq 1 600); do
    [ -f "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
# Gives the keyboard to window $1 and types the keys that follow.
keys_to() {
  local target=$1
  shift
  xdotool windowfocus --sync "$target" 2>/dev/null || xdotool windowfocus "$target"
  sleep 0.3
  xdotool key --delay 150 "$@"
}
# Chooses a file in the file dialog named $1 by typing its path $2.
choose_file() {
  local chooser
  chooser=$(wait_window "$1") || fail "no file dialog '$1' appeared"
  sleep 0.5
  keys_to "$chooser" ctrl+l
  xdotool type --delay 20 "$2"
  sleep 0.5
  xdotool key Return
  wait_gone "$1" || fail "the file dialog '$1' stayed open"
}

# The program's control map (QUENBAR_CONTROL_MAP), which it rewrites as its windows change:
# one line per window, "window ID NAME CLASS X Y WIDTH HEIGHT BESTW BESTH SHOWN ENABLED FOCUSED",
# then a tab and the label. Prints "X Y WIDTH HEIGHT" of the shown window with id (or name) $1.
control_rect() {
  local rect=""
  for _ in $(seq 1 50); do
    rect=$(awk -v key="$1" '$1 == "window" && ($2 == key || $3 == key) && $11 == 1 { print $5, $6, $7, $8; exit }' \
      "$QUENBAR_CONTROL_MAP" 2>/dev/null || true)
    [ -n "$rect" ] && { echo "$rect"; return 0; }
    sleep 0.1
  done
  return 1
}
# Clicks the middle of the control with id (or name) $1.
click_control() {
  local x y w h
  read -r x y w h < <(control_rect "$1") || fail "no control $1 is shown"
  xdotool mousemove "$((x + w / 2))" "$((y + h / 2))" click 1
  sleep 0.3
}
# The label of the control with id $1 (the status bar's text for the status bar).
control_label() {
  awk -F'\t' -v key="$1" '{ split($1, f, " ") } f[1] == "window" && (f[2] == key || f[3] == key) { print $2; exit }' \
    "$QUENBAR_CONTROL_MAP"
}
# The lines of the list with id $1, joined by '|'.
control_lines() {
  awk -F'\t' -v key="$1" '{ split($1, f, " ") } f[1] == "window" && f[2] == key { print $4; exit }' "$QUENBAR_CONTROL_MAP"
}
# The id of the control that has the keyboard focus.
focused_control() {
  local id=""
  for _ in $(seq 1 10); do
    id=$(awk '$1 == "window" && $13 == 1 { print $2; exit }' "$QUENBAR_CONTROL_MAP")
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
# The tooltip of the control with id (or name) $1.
control_tooltip() {
  awk -F'\t' -v key="$1" '{ split($1, f, " ") } f[1] == "window" && (f[2] == key || f[3] == key) { print $3; exit }' \
    "$QUENBAR_CONTROL_MAP"
}
# File > Exit in window $1; answers Yes when the window asks whether to leave inputs that
# are not saved as a project.
exit_window() {
  keys_to "$1" alt+f x
  answer_exit "$1"
}
# After a key that leaves window $1: answers Yes to the question whether to leave inputs
# that are not saved, should it come. Waits until it comes or the window is gone, so that
# a question slow to show under load is not missed.
answer_exit() {
  local box=""
  for _ in $(seq 1 100); do
    box=$(xdotool search --onlyvisible --name "^Exit$" 2>/dev/null | head -n 1 || true)
    if [ -n "$box" ]; then keys_to "$box" Return; return 0; fi
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
}
