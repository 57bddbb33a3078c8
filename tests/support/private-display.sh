#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, with DISPLAY and
# XAUTHORITY set, and ends the display with it. Exits with the command's code.
# Usage: private-display.sh WIDTHxHEIGHTxDEPTH command [args...]
#
# The X server picks the display number itself (-displayfd), under its own
# lock, and says which one it took once it accepts clients. Choosing a free
# number from outside, as xvfb-run -a does by looking for lock files, races
# when two start at once: both can end up on one display, and a test then
# finds and drives the other test's window.
set -euo pipefail
screen="$1"
shift

dir="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# One cookie for whatever display the server takes: an entry of the wild
# family without a number matches any. The file is complete before the server
# starts and never changes after, so no client meets it half rewritten.
export XAUTHORITY="$dir/Xauthority"
touch "$XAUTHORITY"
echo "ffff 0000  0000  0012 $(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n') 0010 $(mcookie)" |
  xauth nmerge -

# Read and written through one descriptor: opening the pipe then blocks
# neither side, and the server's line arrives when it is ready.
mkfifo "$dir/ready"
exec {ready}<>"$dir/ready"
# -noreset: by default the server resets when its last client leaves, and a
# client that connects meanwhile (a launcher started right after another was
# killed, a quick xdotool query) is refused.
Xvfb -displayfd "$ready" -screen 0 "$screen" -nolisten tcp -noreset -auth "$XAUTHORITY" \
  >"$dir/server.log" 2>&1 &
server_pid=$!
number=""
if ! read -r -t 30 -u "$ready" number || [ -z "$number" ]; then
  echo "FAIL: the virtual display did not start" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
exec {ready}>&-
export DISPLAY=":$number"

status=0
"$@" || status=$?
exit "$status"
