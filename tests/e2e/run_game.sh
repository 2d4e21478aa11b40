#!/usr/bin/env bash
# Plays one of the game programs in a real X server: starts it from a copy of the application
# folder, waits for its window, optionally presses keys, asks it to quit with SIGTERM and checks
# the exit status and the log. With KV_EXPECT_GEOMETRY ("X,Y WxH") it also checks where the
# window sits on the 1024 x 768 screen.
#   run_game.sh BIN_DIR PROGRAM CAPTION [SHOT_DIR] [xdotool key names...]
set -euo pipefail
if [ -z "${KV_INSIDE_X:-}" ]; then
  exec env KV_INSIDE_X=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
bin=$1 program=$2 caption=$3 shots=${4:-}
shift 3; [ $# -gt 0 ] && shift
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER
export SDL_AUDIODRIVER=dummy

app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
cp -a "$bin/$program" "$bin"/lib*.so* "$app/"
[ -d "$bin/textures" ] && cp -a "$bin/textures" "$app/"

"$app/$program" &
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --name "^${caption}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$win" ]; then
  echo "no window captioned '$caption' appeared" >&2
  kill -KILL "$pid" 2>/dev/null || true
  cat "$app/log.txt" >&2 || true
  exit 1
fi
sleep 1
if [ -n "${KV_EXPECT_GEOMETRY:-}" ]; then
  # Where the window is on the 1024 x 768 screen: "X,Y WxH".
  geo=$(xdotool getwindowgeometry "$win" | awk '/Position:/ {p=$2} /Geometry:/ {g=$2} END {print p, g}')
  if [ "$geo" != "$KV_EXPECT_GEOMETRY" ]; then
    echo "window at $geo, expected $KV_EXPECT_GEOMETRY" >&2
    kill -KILL "$pid" 2>/dev/null || true
    exit 1
  fi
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
