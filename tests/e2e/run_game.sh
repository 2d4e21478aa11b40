#!/usr/bin/env bash
# Plays one of the game programs in a real X server: starts it from a copy of the application
# folder, waits for its window, optionally presses keys, asks it to quit with SIGTERM and checks
# the exit status and the log. With KV_EXPECT_GEOMETRY ("X,Y WxH") it also checks where the
# window sits on the 1024 x 768 screen.
#   run_game.sh BIN_DIR PROGRAM CAPTION [SHOT_DIR] [xdotool key names...]
set -euo pipefail
if [ -z "${KV_INSIDE_X:-}" ]; then
  exec env KV_INSIDE_X=1 "$(dirname "$0")/../../scripts/in-x" 1024x768x24 -- "$0" "$@"
fi
bin=$1 program=$2 caption=$3 shots=${4:-}
shift 3; [ $# -gt 0 ] && shift
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER
export SDL_AUDIODRIVER=dummy

app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
# The player's own settings (a window mode, keys) must not decide how the game starts here.
export XDG_CONFIG_HOME=$app/config XDG_DATA_HOME=$app/data XDG_STATE_HOME=$app/state
cp -a "$bin/$program" "$bin"/lib*.so* "$app/"
[ -d "$bin/textures" ] && cp -a "$bin/textures" "$app/"

"$app/$program" &
pid=$!
fail() {
  echo "$1" >&2
  kill -KILL "$pid" 2>/dev/null || true
  tr -d '\r' < "$app/log.txt" >&2 2>/dev/null || true
  exit 1
}
# Polls (every 0.1 s, at most 30 s) until the command given succeeds; a game that ends first
# fails the test at once.
await() {
  local what=$1; shift
  for _ in $(seq 1 300); do
    "$@" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      local status=0
      wait "$pid" || status=$?
      fail "the game ended (exit status $status) before $what"
    fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}
window_up() { win=$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -n 1) && [ -n "$win" ]; }
started() { grep -q 'Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!' "$app/log.txt" 2>/dev/null; }
# Where the window is on the 1024 x 768 screen: "X,Y WxH".
geometry() { xdotool getwindowgeometry "$win" | awk '/Position:/ {p=$2} /Geometry:/ {g=$2} END {print p, g}'; }
placed() { geo=$(geometry) && [ "$geo" = "$KV_EXPECT_GEOMETRY" ]; }
win=""
await "a window captioned '$caption'" window_up
await "the engine's start line in the log" started
if [ -n "${KV_EXPECT_GEOMETRY:-}" ]; then
  geo=""
  for _ in $(seq 1 100); do placed && break; sleep 0.1; done
  [ "$geo" = "$KV_EXPECT_GEOMETRY" ] || fail "window at $geo, expected $KV_EXPECT_GEOMETRY"
  echo "window at $geo"
fi
for key in "$@"; do
  xdotool keydown "$key"; sleep 0.5; xdotool keyup "$key"; sleep 0.2
done
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  import -window root "$shots/$program.png" || true
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
log=$(tr -d '\r' < "$app/log.txt")
echo "$log"
[ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
grep -qx '################################################' <<<"$log" || { echo "no log header" >&2; exit 1; }
grep -qx 'Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!' <<<"$log" || { echo "no init line" >&2; exit 1; }
[ "$(tail -n 1 <<<"$log")" = "APPLICATION ENDED" ] || { echo "log does not end with APPLICATION ENDED" >&2; exit 1; }
echo "ok: $program"
