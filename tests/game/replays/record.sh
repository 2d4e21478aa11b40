#!/usr/bin/env bash
# Makes a replay fixture: plays PROGRAM in a virtual X server with scripted keys while it
# records, then keeps the recording and its last line. Run it again after a change that is meant
# to alter how the game plays, and commit both files.
#   record.sh BIN_DIR PROGRAM OUT_DIR
set -euo pipefail
if [ -z "${KV_INSIDE_X:-}" ]; then
  exec env KV_INSIDE_X=1 "$(dirname "$0")/../../../scripts/in-x" 1024x768x24 -- "$0" "$@"
fi
bin=$1 program=$2 out=$3
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER
export SDL_AUDIODRIVER=dummy KARVOLA_WINDOWED=1
app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
cp -a "$bin/$program" "$bin"/lib*.so* "$bin/textures" "$app/"
export XDG_CONFIG_HOME=$app/config
"$app/$program" --record "$out/$program.kvr" > "$app/out" &
pid=$!
win=""
until [ -n "$win" ]; do
  kill -0 "$pid" || { echo "the game ended before its window showed" >&2; exit 1; }
  win=$(xdotool search --sync --onlyvisible --name "^Karvola v" 2>/dev/null | head -n 1 || true)
done
# Keys reach the game only while its window has the focus.
until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; do xdotool windowfocus "$win" 2>/dev/null || true; done
hold() { xdotool keydown "$@"; sleep "$HOLD"; xdotool keyup "$@"; }
# Times are long enough for a slow machine to see every key for some frames.
HOLD=4 hold Up
HOLD=3 hold Up Right Control_L
HOLD=3 hold Up Control_L
HOLD=0.5 hold Alt_L
HOLD=3 hold Up Shift_R
HOLD=3 hold Down Left
HOLD=4 hold Up Left Control_R
HOLD=0.5 hold 0
HOLD=0.5 hold Alt_L
HOLD=4 hold Up Right Control_L
HOLD=3 hold Up Shift_L Control_L
HOLD=4 hold Up Left Control_L
HOLD=0.2 hold Escape
wait "$pid"
tail -n 1 "$app/out" > "$out/$program.line"
cat "$out/$program.line"
