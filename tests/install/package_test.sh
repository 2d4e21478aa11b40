#!/usr/bin/env bash
# Builds the kit's package with cpack, unpacks it into a scratch root and uses it as a player
# would: the installed game runs in a real X server as an ordinary user whose home is empty, is
# told to save a screenshot (S) and to quit (Escape); the log, font.ini and the screenshot must
# be in that user's folders, the installed tree untouched and the exit status 0. Lodebox must
# open an archive named on its command line.
#   package_test.sh deb BUILD_DIR   the .deb, unpacked with dpkg -x, played in Xvfb
#   package_test.sh tgz BUILD_DIR   the .tar.gz, unpacked into a home folder, started headless
#
# The application folder must be read-only for the player. As root the game runs as the user
# "nobody" (setpriv), for whom the root-owned scratch tree is read-only like any installed
# program; as an ordinary user the scratch tree's write bits are taken away.
set -euo pipefail
kind=$1 build=$(cd "$2" && pwd)
if [ "$kind" = deb ] && [ -z "${KV_INSIDE_X:-}" ]; then
  # -ac: the player, another user than the one who started the server, may connect.
  exec env KV_INSIDE_X=1 xvfb-run -a -s "-ac -screen 0 1024x768x24" "$0" "$@"
fi
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER XDG_STATE_HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_PICTURES_DIR
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  [ -n "${game:-}" ] && kill -KILL "$game" 2>/dev/null || true
  [ -n "${box:-}" ] && kill -KILL "$box" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the package
start=$(date +%s%N)
generator=$([ "$kind" = deb ] && echo DEB || echo TGZ)
cpack -G "$generator" -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G $generator"; }
echo "cpack -G $generator: $((($(date +%s%N) - start) / 1000000)) ms"

home=$work/home
mkdir -p "$home"
if [ "$kind" = deb ]; then
  deb=$(ls "$work"/pkg/karvola_*.deb)
  echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for need in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libqt6widgets6 libsquish0 \
    libfontconfig1 libcurl4 zenity xdg-utils fonts-dejavu-core qt6-qpa-plugins; do
    grep -q "\b$need\b" <<<"$depends" || fail "the package does not depend on $need"
  done
  dpkg -x "$deb" "$work/root"
  prefix=$work/root/usr
else
  tgz=$(ls "$work"/pkg/karvola-*.tar.gz)
  echo "package: $(basename "$tgz"), $(stat -c %s "$tgz") bytes"
  # Relocatable: unpacked anywhere, here into the player's home.
  mkdir -p "$home/opt"
  tar -xzf "$tgz" -C "$home/opt"
  prefix=$(ls -d "$home"/opt/karvola-*)
fi

for f in bin/karvola bin/karvola-alt bin/lodebox bin/lodepak share/karvola/textures/car1.dds \
  share/karvola/textures/font_default.dds share/applications/karvola.desktop share/applications/karvola-alt.desktop \
  share/applications/lodebox.desktop share/icons/hicolor/48x48/apps/karvola.png \
  share/icons/hicolor/scalable/apps/karvola-alt.svg share/mime/packages/lodepak-archive.xml \
  share/man/man6/karvola.6 share/man/man1/lodebox.1 share/man/man1/lodepak.1; do
  [ -f "$prefix/$f" ] || fail "$f is not in the package"
done
[ ! -e "$prefix/share/karvola/textures/contact_sheet.png" ] || fail "the review sheet is in the package"
for program in karvola karvola-alt lodebox lodepak; do
  if ldd "$prefix/bin/$program" | grep -q 'not found'; then
    ldd "$prefix/bin/$program" >&2
    fail "$program misses a library"
  fi
done

# ---- the player
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$home"  # not what it holds: the unpacked .tar.gz stays root's
  as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
else
  chmod -R a-w "$prefix"
  as_player=(env -i PATH=/usr/bin:/bin)
fi
# A plain command line, so that a program started in the background is the process $! names.
player=("${as_player[@]}" env HOME="$home" PATH=/usr/bin:/bin DISPLAY="${DISPLAY:-}" SDL_AUDIODRIVER=dummy)
player() { "${player[@]}" "$@"; }
player test -w "$prefix/share/karvola" && fail "the application folder is writable for the player"
before=$(find "$prefix" -printf '%p %s %T@\n' | sort)

if [ "$kind" = deb ]; then
  # The player must reach the server before the game is judged: a busy machine may be slow.
  for _ in $(seq 1 50); do player xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
  player xdpyinfo >/dev/null 2>&1 ||
    fail "the player cannot reach the X server $DISPLAY: $(player xdpyinfo 2>&1 | head -n 2)"
  win=""
  # A second start when the first ended before its window showed (its output says why).
  for attempt in 1 2; do
    "${player[@]}" "$prefix/bin/karvola" &
    game=$!
    for _ in $(seq 1 100); do
      win=$(xdotool search --name '^Karvola v0\.8\.4$' 2>/dev/null | head -n 1 || true)
      [ -n "$win" ] && break
      kill -0 "$game" 2>/dev/null || break
      sleep 0.2
    done
    [ -n "$win" ] && break
    kill -0 "$game" 2>/dev/null && break
    wait "$game" || true
    game=""
    echo "start $attempt of the game ended without a window" >&2
  done
  [ -n "$win" ] || fail "no game window appeared"
  xdotool mousemove 400 300 windowfocus "$win" 2>/dev/null || true
  # The window shows before the pictures are loaded and the frames run: S until a picture is
  # saved (a loaded machine may take a while).
  shot=$home/Pictures/karvola/screenshot001.bmp
  for _ in $(seq 1 40); do
    xdotool keydown s; sleep 0.3; xdotool keyup s; sleep 0.2
    [ -f "$shot" ] && break
  done
  sleep 0.5
  xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
  status=0
  for _ in $(seq 1 50); do kill -0 "$game" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$game" 2>/dev/null && fail "the game did not quit on Escape"
  wait "$game" || status=$?
  game=""
  [ "$status" -eq 0 ] || fail "the game exited with status $status"
else
  # Headless: a few seconds of play, then the quit request a desktop sends on logout.
  "${player[@]}" SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software "$prefix/bin/karvola" &
  game=$!
  sleep 3
  kill -TERM "$game"
  status=0
  wait "$game" || status=$?
  game=""
  [ "$status" -eq 0 ] || fail "the game exited with status $status"
fi

log=$home/.local/state/karvola/log.txt
[ -f "$log" ] || fail "no log in the player's state folder ($(cd "$home" && find . -type f))"
text=$(tr -d '\r' <"$log")
echo "$text"
grep -qx 'Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!' <<<"$text" || fail "no init line in the log"
[ "$(tail -n 1 <<<"$text")" = "APPLICATION ENDED" ] || fail "the log does not end with APPLICATION ENDED"
grep -q 'textures' <<<"$text" && fail "a picture of the game was not found"
[ -f "$home/.local/share/karvola/font.ini" ] || fail "no font.ini in the player's data folder"
if [ "$kind" = deb ]; then
  [ -f "$shot" ] || fail "no screenshot in the player's pictures folder ($(cd "$home" && find . -type f))"
  [ "$(head -c 2 "$shot")" = BM ] || fail "the screenshot is no BMP file"
  [ -n "${KV_KEEP_SCREENSHOT:-}" ] && cp "$shot" "$KV_KEEP_SCREENSHOT"
fi
after=$(find "$prefix" -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the installed tree changed: $(diff <(echo "$before") <(echo "$after") | head)"

# ---- Lodebox opens the archive it is given
printf 'hello from the package test\n' >"$work/note.txt"
chmod 644 "$work/note.txt"
player "$prefix/bin/lodepak" add "$home/sample.pak" "$work/note.txt" >/dev/null
[ "$(player "$prefix/bin/lodepak" list "$home/sample.pak")" = note.txt ] || fail "lodepak list"
if [ "$kind" = deb ]; then
  "${player[@]}" QT_QPA_PLATFORM=xcb "$prefix/bin/lodebox" "$home/sample.pak" 2>"$work/lodebox.err" &
  box=$!
  win=""
  for _ in $(seq 1 100); do
    win=$(xdotool search --name 'Lodebox v.*File:sample\.pak$' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$box" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$win" ] || { cat "$work/lodebox.err" >&2; fail "Lodebox did not open the archive named on its command line"; }
  echo "Lodebox: $(xdotool getwindowname "$win")"
  kill -TERM "$box"
  wait "$box" 2>/dev/null || true
  box=""
fi
echo "ok: installed from the $kind package"
