#!/usr/bin/env bash
# Plays the game with scripted pads (the pad recorder: the game's own code with SDL virtual
# joysticks moved frame by frame) while it records, headless, then replays the recording with the
# real program and checks that both end on the same line. With OUT_DIR the recording and its
# line are kept there as the pad fixture (karvola-pad.kvr, karvola-pad.line): run it again after
# a change that is meant to alter how the game plays, and commit both files.
#   record_pad.sh BIN_DIR RECORDER [OUT_DIR]
set -euo pipefail
bin=$1 recorder=$2 out=${3:-}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
export KARVOLA_WINDOWED=1
app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
cp -a "$recorder" "$bin/karvola" "$bin"/lib*.so* "$bin/textures" "$app/"
export XDG_CONFIG_HOME=$app/config
status=0
"$app/$(basename "$recorder")" --record "$app/pad.kvr" > "$app/recorded" || status=$?
[ "$status" -eq 0 ] || { echo "the recording run failed (exit status $status)" >&2; exit 1; }
recorded=$(tail -n 1 "$app/recorded")
echo "recorded: $recorded"
status=0
"$app/karvola" --replay "$app/pad.kvr" --fast > "$app/replayed" || status=$?
replayed=$(tail -n 1 "$app/replayed")
echo "replayed: $replayed"
[ "$status" -eq 0 ] || { echo "the replay failed (exit status $status)" >&2; exit 1; }
[[ "$recorded" =~ ^frames\ [0-9]+\ score ]] || { echo "no end line from the recording run" >&2; exit 1; }
[ "$recorded" = "$replayed" ] || { echo "the replay ended differently" >&2; exit 1; }
if [ -n "$out" ]; then
  cp "$app/pad.kvr" "$out/karvola-pad.kvr"
  echo "$recorded" > "$out/karvola-pad.line"
fi
