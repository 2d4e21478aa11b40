#!/usr/bin/env bash
# Lodebox where no display can be opened: none named, and one named that does not answer. Each
# time it must end by itself with status 1 and one line on standard error saying so (Qt's own
# way is an abort after several lines).
#   lodebox_no_display.sh LODEBOX
set -uo pipefail
lodebox=$1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
fail=0
for display in "" ":4095"; do
  what="DISPLAY ${display:-unset}"
  args=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime")
  [ -n "$display" ] && args+=(DISPLAY="$display")
  err=$(timeout 60 "${args[@]}" "$lodebox" 2>&1 >/dev/null)
  status=$?
  lines=$(printf '%s\n' "$err" | grep -c .)
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [[ "$err" != "lodebox: no display: "* ]] ||
    { [ -n "$display" ] && [[ "$err" != *"$display"* ]]; }; then
    echo "$what: exit status $status, standard error:" >&2
    printf '%s\n' "$err" >&2
    fail=1
  else
    echo "ok: $what: $err"
  fi
done
exit $fail
