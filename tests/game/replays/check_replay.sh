#!/usr/bin/env bash
# Replays a recorded game at full speed, headless, and checks its last line against the one the
# recording ended with: a change to how the game plays shows here.
#   check_replay.sh BIN_DIR PROGRAM RECORDING EXPECTED_LINE_FILE
# With "--refused" for EXPECTED_LINE_FILE, the recording must be refused instead (exit status 2,
# a message, no game): the other build's recording as it is, and this build's cut short.
set -euo pipefail
bin=$1 program=$2 recording=$3 expected=$4
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
cp -a "$bin/$program" "$bin"/lib*.so* "$app/"
cp -a "$bin/textures" "$app/"
export XDG_CONFIG_HOME=$app/config
if [ "$expected" = "--refused" ]; then
  for file in "$recording" "$app/cut.kvr"; do
    [ "$file" = "$app/cut.kvr" ] && head -c 40 "$recording" > "$file"
    status=0
    "$app/$program" --replay "$file" --fast > "$app/out" 2> "$app/err" || status=$?
    cat "$app/err"
    [ "$status" -eq 2 ] || { echo "exit status $status for $file, expected 2" >&2; exit 1; }
    grep -q "^$program: $file: " "$app/err" || { echo "no message naming $file" >&2; exit 1; }
    [ ! -s "$app/out" ] || { echo "a refused replay printed a line" >&2; exit 1; }
  done
  exit 0
fi
status=0
out=$("$app/$program" --replay "$recording" --fast) || status=$?
line=$(tail -n 1 <<<"$out")
want=$(cat "$expected")
echo "replayed: $line"
echo "recorded: $want"
[ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
[ "$line" = "$want" ] || { echo "the replay ended differently" >&2; exit 1; }
