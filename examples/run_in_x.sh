#!/usr/bin/env bash
# Runs check_example.py inside a fresh X server (scripts/in-x), for the checks
# that press keys.
set -euo pipefail
if [ -z "${KV_INSIDE_X:-}" ]; then
  exec env KV_INSIDE_X=1 "$(dirname "$0")/../scripts/in-x" 1024x768x24 -- "$0" "$@"
fi
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER
exec python3 "$(dirname "$0")/check_example.py" "$@"
