#!/bin/sh
# lodebox --help and --version answer and exit 0 without a window: run with no display at all,
# where starting Qt would fail.
set -u
tool=$1
fail() { echo "FAIL: $*"; exit 1; }
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$tool" --help 2>&1) || fail "--help exited $?: $out"
case $out in "Usage: lodebox [ARCHIVE]"*) ;; *) fail "--help printed: $out" ;; esac
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$tool" --version 2>&1) || fail "--version exited $?: $out"
[ "$out" = "lodebox 1.0.0" ] || fail "--version printed: $out"
echo ok
