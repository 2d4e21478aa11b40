#!/usr/bin/env bash
# Starts a game program where no display can be opened, once with the X11 driver asked for and
# once leaving SDL to pick (it falls back to a driver without a screen): the program must end by
# itself within seconds with a non-zero status, name the missing display on stderr and log
# "Error in Vantor_Start : No display: ...".
#   no_display.sh BIN_DIR PROGRAM
set -uo pipefail
bin=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for driver in x11 ""; do
  app="$work/app-${driver:-auto}"
  mkdir -p "$app" "$app-home"
  cp -a "$bin/$program" "$bin"/lib*.so* "$app/"
  [ -d "$bin/textures" ] && cp -a "$bin/textures" "$app/"
  args=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER SDL_AUDIODRIVER=dummy
        HOME="$app-home" XDG_DATA_HOME="$app-home/data" XDG_STATE_HOME="$app-home/state"
        XDG_CONFIG_HOME="$app-home/config" XDG_CACHE_HOME="$app-home/cache" XDG_RUNTIME_DIR="$app-home")
  [ -n "$driver" ] && args+=(SDL_VIDEODRIVER="$driver")
  timeout 20 "${args[@]}" "$app/$program" >"$app.out" 2>"$app.err"
  status=$?
  what="driver '${driver:-(SDL picks)}'"
  if [ "$status" -eq 124 ]; then echo "$what: still running after 20 s" >&2; fail=1; continue; fi
  [ "$status" -ne 0 ] || { echo "$what: exit status 0" >&2; fail=1; }
  grep -q 'Error in Vantor_Start : No display' "$app.err" || { echo "$what: stderr does not say so:" >&2; cat "$app.err" >&2; fail=1; }
  log=$(find "$app" "$app-home" -name log.txt 2>/dev/null | head -n 1)
  if [ -z "$log" ] || ! grep -q '^Error in Vantor_Start : No display' <<<"$(tr -d '\r' <"$log")"; then
    echo "$what: no log line" >&2; [ -n "$log" ] && cat "$log" >&2; fail=1
  fi
  [ "$fail" -eq 0 ] && echo "ok: $what, exit status $status"
done
exit $fail
