#!/usr/bin/env bash
# xdg-open on an archive written by lodepak opens Lodebox with the file, as the desktop entry and
# the MIME type the package installs say; with XDG_CURRENT_DESKTOP unset too, where xdg-open's own
# generic lookup decides by the file's name through the shared MIME database (with the system's
# other .pak type present, as on a Debian desktop). Lodebox itself is stood in for by a script
# that notes what it was asked to open.
#   xdg_open.sh LODEPAK SOURCE_DIR
set -euo pipefail
lodepak=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data
mkdir -p "$data/mime/packages" "$data/applications" "$work/home"
cp "$src/packaging/lodepak-archive.xml" "$data/mime/packages/"
update-mime-database "$data/mime" >/dev/null 2>&1
cat >"$work/lodebox" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" >"$(dirname "$0")/opened"
STUB
chmod +x "$work/lodebox"
sed "s|^Exec=lodebox |Exec=$work/lodebox |" "$src/explorer/lodebox.desktop" >"$data/applications/lodebox.desktop"
grep -q "^Exec=$work/lodebox %f" "$data/applications/lodebox.desktop"
update-desktop-database "$data/applications"

printf 'level 1\n' >"$work/level.txt"
(cd "$work" && "$lodepak" add "my game.pak" level.txt >/dev/null)
fail=0
for desktop in "" X-Generic; do
  rm -f "$work/opened"
  run=(env -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID -u XDG_CURRENT_DESKTOP)
  [ -n "$desktop" ] && run+=(XDG_CURRENT_DESKTOP="$desktop")
  "${run[@]}" HOME="$work/home" XDG_DATA_HOME="$data" XDG_DATA_DIRS=/usr/share DISPLAY="${DISPLAY:-:0}" \
    xdg-open "$work/my game.pak" || true
  for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
  if [ "$(cat "$work/opened" 2>/dev/null)" != "$work/my game.pak" ]; then
    echo "XDG_CURRENT_DESKTOP=${desktop:-unset}: Lodebox was not opened on the archive" >&2
    XDG_DATA_HOME="$data" XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$work/my game.pak" >&2 || true
    fail=1
  fi
done
exit $fail
