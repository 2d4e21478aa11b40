#!/usr/bin/env bash
# The window switch of a game in a real X server, from the mode its settings file starts it in
# (START: window or fullscreen): F11 held for a moment switches to the other mode and a second F11
# brings back the first, the window where it was; the pause menu's "Full screen" item shows the
# mode and switches it the same way, and F11 works on the pause screen too. Each switch is checked
# where the window sits (xdotool and xwininfo) and in the settings file. The screen is wider than
# 4:3, so full screen letterboxes the 800 x 600 picture: the bars left and right stay black.
# F11 must not pause the game: "p" then opens the pause menu, whose item would not switch
# otherwise, and Escape twice (menu, then game) ends the game cleanly.
#   full_screen.sh BIN_DIR PROGRAM CAPTION START [SHOT_DIR]
set -euo pipefail
if [ -z "${KV_INSIDE_X:-}" ]; then
  exec env KV_INSIDE_X=1 "$(dirname "$0")/../../scripts/in-x" 1280x720x24 -- "$0" "$@"
fi
bin=$1 program=$2 caption=$3 start=$4 shots=${5:-}
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER KARVOLA_WINDOWED
export SDL_AUDIODRIVER=dummy

app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
cp -a "$bin/$program" "$bin"/lib*.so* "$app/"
[ -d "$bin/textures" ] && cp -a "$bin/textures" "$app/"
export XDG_CONFIG_HOME=$app/config
settings=$XDG_CONFIG_HOME/$program/settings.ini
mkdir -p "$(dirname "$settings")"
printf '[display]\nmode=%s\n' "$start" > "$settings"

"$app/$program" > "$app/out" 2>&1 &
pid=$!
fail() {
  echo "$1" >&2
  kill -KILL "$pid" 2>/dev/null || true
  cat "$app/out" >&2 || true
  exit 1
}
# Polls (every 0.1 s, at most 20 s) until the command succeeds; a game that ends first fails.
await() {
  local what=$1; shift
  local until=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$until" ]; do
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
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] || { xdotool windowfocus "$win" 2>/dev/null; false; }; }
# "X,Y WxH" of the window, as xdotool and xwininfo both see it (they must agree).
geometry() {
  local a b
  a=$(xdotool getwindowgeometry "$win" | awk '/Position:/ {p=$2} /Geometry:/ {g=$2} END {print p, g}')
  b=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                 /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}')
  [ "$a" = "$b" ] && echo "$a"
}
at() { geo=$(geometry) && [ "$geo" = "$1" ]; }
mode() { grep -qx "mode=$1" "$settings"; }
expect() {  # expect WHAT GEOMETRY MODE
  geo=""
  await "$1 ($2)" at "$2"
  await "$1 kept in the settings file (mode=$3)" mode "$3"
  echo "$1: window at $geo, mode=$3"
}
# Held for a few frames (the keyboard is read once a frame, and a loaded machine draws slowly);
# a key counts once per push however long it is held.
hold() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; sleep 0.3; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info:; }
shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  import -window root "$shots/$program-$1.png"
}

# The game draws its first frame once its pictures are loaded: keys pressed before then are lost.
drawn() { import -window root "$app/first.png" && [ "$(pixel "$app/first.png" 640,360)" != "srgb(0,0,0)" ]; }

win=""
await "a window captioned '$caption'" window_up
await "the engine's start line in the log" started
await "the input focus" focused
await "the game's first frame" drawn
window=$(( (1280 - 800) / 2 )),$(( (720 - 600) / 2 ))" 800x600"
full="0,0 1280x720"
# The 4:3 picture fills the height and is centred: 960 x 720, black bars of 160 each side.
letterboxed() {
  import -window root "$app/full.png"
  for p in 5,360 1274,360 155,10 1124,700; do
    [ "$(pixel "$app/full.png" "$p")" = "srgb(0,0,0)" ] || fail "full screen: the bar at $p is not black"
  done
  [ "$(pixel "$app/full.png" 640,360)" != "srgb(0,0,0)" ] || fail "full screen: nothing drawn in the middle"
}
if [ "$start" = window ]; then
  first=("$window" window off) second=("$full" fullscreen on)
else
  first=("$full" fullscreen on) second=("$window" window off)
fi
expect "started" "${first[0]}" "${first[1]}"

hold F11
expect "F11" "${second[0]}" "${second[1]}"
sleep 0.5
[ "${second[1]}" = fullscreen ] && letterboxed
shot f11
hold F11
expect "F11 again" "${first[0]}" "${first[1]}"
sleep 0.5
[ "${first[1]}" = fullscreen ] && letterboxed

# The pause menu: its second item shows the mode and switches it.
hold p
sleep 0.5
shot "pause-full-screen-${first[2]}"
hold Down
hold Return
expect "pause menu, Full screen: ${second[2]}" "${second[0]}" "${second[1]}"
sleep 0.5
shot "pause-full-screen-${second[2]}"
hold Return
expect "pause menu, Full screen: ${first[2]}" "${first[0]}" "${first[1]}"
# F11 works on the pause screen too (the menu stays open: Escape below leaves it).
hold F11
expect "F11 on the pause screen" "${second[0]}" "${second[1]}"
hold F11
expect "F11 again on the pause screen" "${first[0]}" "${first[1]}"

hold Escape  # leaves the pause menu
hold Escape  # leaves the game
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the game (was it paused when it should not have been?)"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "ok: $program"
