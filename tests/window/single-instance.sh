#!/usr/bin/env bash
# One launcher per folder, with the real program under Xvfb: a second start
# while one runs brings no second window and ends with 0; after a crash (kill
# -9 leaves the socket file behind) a new start opens its window again.
# Usage: single-instance.sh <launcher binary>
set -euo pipefail
if [ -z "${SINGLE_HOME:-}" ]; then
  home="$(mktemp -d)"
  touch "$home/.single-instance-test-home"
  exec env -u QT_QPA_PLATFORM SINGLE_HOME="$home" HOME="$home" \
    XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" \
    dbus-run-session -- bash "$(dirname "$0")/../support/private-display.sh" 1280x800x24 \
    bash "$0" "$@"
fi
binary="$1"
work="$SINGLE_HOME"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The keyring daemon of the session may still be writing there.
  if [ -f "$work/.single-instance-test-home" ]; then
    rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" 2>/dev/null || true; }
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  tail -n 20 "$work"/*.log 2>/dev/null || true
  exit 1
}

wait_for() { # condition, for up to fifteen seconds
  for _ in $(seq 1 150); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

windows() { xdotool search --onlyvisible --name '^Kestrune Launcher$' 2>/dev/null | wc -l; }

start() { # log name; the pid lands in $started
  KESTRUNE_HOME="$work/launcher" KESTRUNE_BASE_URL="http://127.0.0.1:9/" "$binary" \
    >"$work/$1.log" 2>&1 &
  started=$!
  pids+=("$started")
}

start first
first=$started
wait_for '[ "$(windows)" -eq 1 ]' || fail "the first launcher showed no window"

start second
second=$started
wait_for '! kill -0 "$second" 2>/dev/null' || fail "the second launcher did not end"
status=0
wait "$second" || status=$?
[ "$status" -eq 0 ] || fail "the second launcher ended with $status, not 0"
kill -0 "$first" 2>/dev/null || fail "the first launcher ended"
[ "$(windows)" -eq 1 ] || fail "$(windows) launcher windows, not one"

# A crash leaves the socket behind; nothing answers on it.
kill -9 "$first"
wait "$first" 2>/dev/null || true
wait_for '[ "$(windows)" -eq 0 ]' || fail "the killed launcher's window stayed"
start third
third=$started
wait_for '[ "$(windows)" -eq 1 ]' || fail "no window after a crashed launcher's stale socket"
kill -0 "$third" 2>/dev/null || fail "the launcher after the crash ended"
# It serves the folder again, rather than running unguarded.
start fourth
fourth=$started
wait_for '! kill -0 "$fourth" 2>/dev/null' || fail "a start after the crash was not sent away"
status=0
wait "$fourth" || status=$?
[ "$status" -eq 0 ] || fail "the start after the crash ended with $status, not 0"
[ "$(windows)" -eq 1 ] || fail "$(windows) launcher windows after the crash, not one"
echo "one window per folder; a stale socket is taken over"
