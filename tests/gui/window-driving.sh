# Helpers the window tests share for driving the program under a virtual X
# server with xdotool. Sourced; the sourcing script defines fail().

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
# File > Exit in window $1; answers Yes when the window asks whether to leave inputs that
# are not saved as a project.
exit_window() {
  keys_to "$1" alt+f x
  local box=""
  for _ in $(seq 1 15); do
    box=$(xdotool search --onlyvisible --name "^Exit$" 2>/dev/null | head -n 1 || true)
    if [ -n "$box" ]; then keys_to "$box" Return; return 0; fi
    sleep 0.2
  done
}
