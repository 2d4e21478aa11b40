#!/usr/bin/env bash
# Makes the kit's packages from a build folder, checks them as Debian's tools do, unpacks them
# into a scratch root and uses them as a player would: the installed game runs as an ordinary
# user whose home is empty, saves a screenshot (S) and quits (Escape); the log, font.ini and the
# screenshot must be in that user's folders, the installed tree untouched and the exit status 0.
# Lodebox must open an archive named on its command line.
#   package_test.sh deb BUILD_DIR   the four .deb files: lintian, hardening-check, a game of the
#                                   SDK's packaged against libvantor1, then played in Xvfb
#   package_test.sh tgz BUILD_DIR   the .tar.gz, unpacked into a home folder, played headless
#
# Every wait is for something the programs show: the log's start line, the window, the
# screenshot file, the process's end. A program that ends before it shows is a failure.
#
# The application folder must be read-only for the player. As root the game runs as the user
# "nobody" (setpriv), for whom the root-owned scratch tree is read-only like any installed
# program; as an ordinary user the scratch tree's write bits are taken away.
set -euo pipefail
kind=$1 build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$kind" = deb ] && [ -z "${KV_INSIDE_X:-}" ]; then
  # -ac: the player, another user than the one who started the server, may connect.
  exec env KV_INSIDE_X=1 "$(dirname "$0")/../../scripts/in-x" 1024x768x24 -ac -- "$0" "$@"
fi
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER XDG_STATE_HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_PICTURES_DIR
fail() { echo "FAIL: $*" >&2; exit 1; }
# Longest wait for anything a program should show, however loaded the machine.
patience=120

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  for pid in ${game:-} ${box:-}; do kill -KILL "$pid" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until FILE holds a line matching the extended regex, while process PID lives (at most
# $patience seconds). tail -F follows the file through its creation.
wait_for_line() {
  local file=$1 regex=$2 pid=$3
  grep -q -m 1 -E -e "$regex" < <(timeout "$patience" tail -n +1 -F --pid="$pid" "$file" 2>/dev/null)
}
# Waits until FILE starts with the bytes given (it is being written), while PID lives.
wait_for_start() {
  local file=$1 start=$2 pid=$3
  [ "$(head -c "${#start}" < <(timeout "$patience" tail -c +1 -F --pid="$pid" "$file" 2>/dev/null))" = "$start" ]
}
# Prints the id of the first visible window whose name matches, once it shows; fails when
# process PID ends first (the search is stopped then).
wait_for_window() {
  local regex=$1 pid=$2
  : >"$work/window"
  timeout "$patience" xdotool search --sync --onlyvisible --name "$regex" >"$work/window" 2>/dev/null &
  local finder=$!
  { tail -f /dev/null --pid="$pid"; kill "$finder"; } >/dev/null 2>&1 &
  local watcher=$!
  wait "$finder" || true
  kill "$watcher" 2>/dev/null || true
  [ -s "$work/window" ] && kill -0 "$pid" 2>/dev/null || return 1
  head -n 1 "$work/window"
}

# ---- the packages
home=$work/home
mkdir -p "$home"
if [ "$kind" = deb ]; then
  "$source_dir/packaging/debian/build-debs" "$build" "$work/pkg" >/dev/null || fail "build-debs"
  for p in karvola lodebox libvantor1 libvantor-dev; do
    deb=$(ls "$work"/pkg/${p}_*.deb) || fail "no package $p"
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $(dpkg-deb -f "$deb" Depends)"
  done
  deb() { ls "$work"/pkg/"$1"_*.deb; }

  depends() { dpkg-deb -f "$(deb "$1")" Depends; }
  version=$(dpkg-deb -f "$(deb libvantor1)" Version)
  # What each package needs: found by dpkg-shlibdeps (libraries) or named (what is started or
  # opened at run time, and the engine the games load).
  for need in "karvola:libvantor1 (= $version)" lodebox:libqt6widgets6 \
    lodebox:qt6-qpa-plugins libvantor1:libsdl2-2.0-0 libvantor1:libsdl2-image-2.0-0 libvantor1:libsdl2-ttf-2.0-0 \
    libvantor1:libsdl2-mixer-2.0-0 libvantor1:libsquish0 libvantor1:libfontconfig1 libvantor1:libcurl4 \
    libvantor1:fonts-dejavu-core "libvantor-dev:libvantor1 (= $version)" libvantor-dev:libsdl2-dev \
    libvantor-dev:pkg-config; do
    p=${need%%:*} what=${need#*:}
    grep -qF -- "$what" <<<"$(depends "$p")" || fail "$p does not depend on $what"
  done
  [ "$(dpkg-deb -f "$(deb karvola)" Section)" = games ] || fail "karvola is not in the section games"
  grep -qx "libvantor 1 libvantor1 (>= ${version%-*})" <<<"$(dpkg-deb -I "$(deb libvantor1)" shlibs)" ||
    fail "libvantor1 has no shlibs line for libvantor.so.1"
  grep -qx "activate-noawait ldconfig" <<<"$(dpkg-deb -I "$(deb libvantor1)" triggers)" ||
    fail "libvantor1 does not activate the ldconfig trigger"
  for script in preinst postinst prerm postrm; do
    dpkg-deb -I "$(deb libvantor1)" "$script" >/dev/null 2>&1 && fail "libvantor1 has a $script script"
  done

  # Debian's own checks: lintian (its info tags shown, nothing worse allowed) and the
  # hardening of every ELF file.
  lintian --fail-on error,warning --display-info --tag-display-limit 0 "$work"/pkg/*.deb >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt" >&2; fail "lintian"; }
  echo "lintian: $(grep -c . "$work/lintian.txt" || true) tags"
  cat "$work/lintian.txt"
  for p in karvola lodebox libvantor1 libvantor-dev; do dpkg -x "$(deb "$p")" "$work/root"; done
  if [ "${KV_HARDENED:-1}" = 1 ]; then
    elves=0
    while IFS= read -r -d '' f; do
      [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
      # Control flow protection (-fcf-protection) is not among the flags dpkg-buildflags
      # gives on Debian 12, so Debian's own packages lack it too.
      hardening-check --quiet --nocfprotection "$f" >&2 || fail "${f#"$work/root"} is not hardened"
      elves=$((elves + 1))
    done < <(find "$work/root" -type f -print0)
    [ "$elves" -ge 6 ] || fail "only $elves ELF files in the packages"
    echo "hardening-check: $elves ELF files pass"
  else
    echo "hardening-check: not run, this build folder was configured without hardening (see scripts/build)"
  fi

  # A game of one's own built on the SDK and packaged: dpkg-shlibdeps finds libvantor1 for it.
  { cmake -S "$source_dir/examples/sprite" -B "$work/sprite" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$work/root/usr" && cmake --build "$work/sprite"; } >"$work/sprite.log" 2>&1 ||
    { cat "$work/sprite.log" >&2; fail "the sprite example does not build against the SDK"; }
  src=$work/sprite-source
  mkdir -p "$src/debian/sprite-game/usr/games" "$src/debian/sprite-game/DEBIAN"
  dpkg-deb -R "$(deb libvantor1)" "$src/debian/libvantor1"
  cp "$work/sprite/sprite" "$src/debian/sprite-game/usr/games/"
  cat >"$src/debian/control" <<'END'
Source: sprite-game
Maintainer: A Game Maker <maker@example.org>

Package: sprite-game
Architecture: any
Depends: ${shlibs:Depends}
Description: ball under the arrow keys
 A game of one's own on the Vantor engine.
END
  cat >"$src/debian/changelog" <<'END'
sprite-game (1.0-1) unstable; urgency=low

  * First release.

 -- A Game Maker <maker@example.org>  Wed, 16 Dec 2026 12:00:00 +0000
END
  (cd "$src" && dpkg-shlibdeps -Tdebian/sprite-game.substvars debian/sprite-game/usr/games/sprite &&
    dpkg-gencontrol -psprite-game -Pdebian/sprite-game -Tdebian/sprite-game.substvars &&
    dpkg-deb --root-owner-group --build debian/sprite-game ../sprite-game.deb) >"$work/shlibdeps.log" 2>&1 ||
    { cat "$work/shlibdeps.log" >&2; fail "dpkg-shlibdeps could not package the sprite example"; }
  sprite_depends=$(dpkg-deb -f "$work/sprite-game.deb" Depends)
  echo "sprite-game Depends: $sprite_depends"
  grep -qF "libvantor1 (>= ${version%-*})" <<<"$sprite_depends" || fail "the sprite example's package does not depend on libvantor1"

  prefix=$work/root/usr
  games=games
else
  cpack -G TGZ -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G TGZ"; }
  tgz=$(ls "$work"/pkg/karvola-*.tar.gz)
  echo "package: $(basename "$tgz"), $(stat -c %s "$tgz") bytes"
  # Relocatable: unpacked anywhere, here into the player's home.
  mkdir -p "$home/opt"
  tar -xzf "$tgz" -C "$home/opt"
  prefix=$(ls -d "$home"/opt/karvola-*)
  games=$(cd "$prefix" && ls -d games 2>/dev/null || echo bin)
fi

for f in "$games/karvola" "$games/karvola-alt" bin/lodebox bin/lodepak share/karvola/textures/car1.dds \
  share/karvola/textures/font_default.dds share/applications/karvola.desktop share/applications/karvola-alt.desktop \
  share/applications/lodebox.desktop share/icons/hicolor/48x48/apps/karvola.png \
  share/icons/hicolor/48x48/apps/karvola-alt.png share/icons/hicolor/48x48/apps/lodebox.png \
  share/icons/hicolor/scalable/apps/karvola-alt.svg share/mime/packages/lodepak-archive.xml \
  share/metainfo/org.karvola.Karvola.metainfo.xml share/metainfo/org.karvola.Lodebox.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "$f is not in the package"
done
for page in man6/karvola.6 man1/lodebox.1 man1/lodepak.1; do
  [ -f "$prefix/share/man/$page" ] || [ -f "$prefix/share/man/$page.gz" ] || fail "man page $page is not in the package"
done
[ ! -e "$prefix/share/karvola/textures/contact_sheet.png" ] || fail "the review sheet is in the package"
for program in "$games/karvola" "$games/karvola-alt" bin/lodebox bin/lodepak; do
  if grep -q 'not found' <<<"$(ldd "$prefix/$program")"; then
    ldd "$prefix/$program" >&2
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
log=$home/.local/state/karvola/log.txt
start_line=$'^Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!\r?$'  # the log's lines end in CR LF
shot=$home/Pictures/karvola/screenshot001.bmp

if [ "$kind" = deb ]; then
  player xdpyinfo >/dev/null 2>&1 ||
    fail "the player cannot reach the X server $DISPLAY: $(player xdpyinfo 2>&1 | head -n 2)"
  "${player[@]}" "$prefix/$games/karvola" >"$work/game.out" 2>&1 &
  game=$!
  win=$(wait_for_window '^Karvola v0\.8\.4$' "$game") ||
    { cat "$work/game.out" >&2; fail "the game ended before its window showed"; }
  # The window is placed and the pictures are loaded once the engine logs its start.
  wait_for_line "$log" "$start_line" "$game" || { cat "$work/game.out" >&2; fail "the game never logged its start"; }
  # Read whole before the search: with pipefail, grep -q leaving early would fail xprop's write.
  grep -q 'Icon (48 x 48)' <<<"$(xprop -id "$win" _NET_WM_ICON)" || fail "the game window has no 48 x 48 icon"
  timeout "$patience" xdotool mousemove 400 300 windowfocus --sync "$win" || fail "the game window cannot take the focus"
  # S is held until the picture is there: the keyboard is read once a frame.
  xdotool keydown s
  wait_for_start "$shot" BM "$game" || { xdotool keyup s; fail "no screenshot while S was held"; }
  xdotool keyup s
  xdotool keydown Escape
  status=0
  timeout "$patience" tail -f /dev/null --pid="$game" || true
  xdotool keyup Escape
  kill -0 "$game" 2>/dev/null && fail "the game did not quit on Escape"
  wait "$game" || status=$?
  game=""
  [ "$status" -eq 0 ] || { cat "$work/game.out" >&2; fail "the game exited with status $status"; }
else
  # Headless: the game starts, then gets the quit request a desktop sends on logout.
  "${player[@]}" SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software "$prefix/$games/karvola" >"$work/game.out" 2>&1 &
  game=$!
  wait_for_line "$log" "$start_line" "$game" || { cat "$work/game.out" >&2; fail "the game never logged its start"; }
  kill -TERM "$game"
  status=0
  wait "$game" || status=$?
  game=""
  [ "$status" -eq 0 ] || { cat "$work/game.out" >&2; fail "the game exited with status $status"; }
fi

[ -f "$log" ] || fail "no log in the player's state folder ($(cd "$home" && find . -type f))"
text=$(tr -d '\r' <"$log")
echo "$text"
[ "$(tail -n 1 <<<"$text")" = "APPLICATION ENDED" ] || fail "the log does not end with APPLICATION ENDED"
grep -q 'textures' <<<"$text" && fail "a picture of the game was not found"
# The user's font.ini is written on the first start: not finding it before is no fault.
grep -q 'font.ini' <<<"$text" && fail "the log names font.ini on a first start"
[ -f "$home/.local/share/karvola/font.ini" ] || fail "no font.ini in the player's data folder"
if [ "$kind" = deb ]; then
  [ -f "$shot" ] || fail "no screenshot in the player's pictures folder ($(cd "$home" && find . -type f))"
  [ "$(stat -c %a "$home/Pictures/karvola")" = 755 ] || fail "the pictures folder is not 0755"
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
  win=$(wait_for_window 'Lodebox v.*File:sample\.pak$' "$box") ||
    { cat "$work/lodebox.err" >&2; fail "Lodebox did not open the archive named on its command line"; }
  echo "Lodebox: $(xdotool getwindowname "$win")"
  kill -TERM "$box"
  wait "$box" 2>/dev/null || true
  box=""
fi
echo "ok: installed from the $kind package"
