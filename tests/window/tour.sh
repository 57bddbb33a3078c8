#!/usr/bin/env bash
# Runs the screenshot tour (tour.cpp) on an X display of its own under a
# window manager. Usage: tour.sh <tour binary> [test arguments...]
set -euo pipefail
if [ "${TOUR_DISPLAY:-}" != 1 ]; then
  exec env -u QT_QPA_PLATFORM TOUR_DISPLAY=1 \
    bash "$(dirname "$0")/../support/private-display.sh" 1280x800x24 bash "$0" "$@"
fi
binary="$1"
shift
work="$(mktemp -d)"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
# The desktop query only answers once the window manager runs.
for _ in $(seq 1 150); do
  xdotool get_desktop >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool get_desktop >/dev/null 2>&1 || { echo "FAIL: openbox did not start"; cat "$work/openbox.log"; exit 1; }
QT_QPA_PLATFORM=xcb "$binary" "$@"
