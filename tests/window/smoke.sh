#!/usr/bin/env bash
# Starts the real launcher under Xvfb and checks that its window appears,
# frameless, at the design size. Usage: smoke.sh <launcher binary>
set -euo pipefail
if [ -z "${DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ] && [ "${SMOKE_UNDER_XVFB:-}" != 1 ]; then
  SMOKE_UNDER_XVFB=1 exec bash "$(dirname "$0")/../support/private-display.sh" 1280x800x24 \
    env -u QT_QPA_PLATFORM SMOKE_UNDER_XVFB=1 bash "$0" "$@"
fi
binary="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

KESTRUNE_HOME="$home/launcher" KESTRUNE_BASE_URL="http://127.0.0.1:9/" "$binary" \
  >"$home/out.log" 2>&1 &
pid=$!
found=""
for _ in $(seq 1 100); do
  found="$(xdotool search --onlyvisible --name '^Kestrune Launcher$' 2>/dev/null | head -n1 || true)"
  [ -n "$found" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "FAIL: no launcher window appeared"
  cat "$home/out.log"
  kill "$pid" 2>/dev/null || true
  exit 1
fi
geometry="$(xdotool getwindowgeometry "$found" | sed -n 's/.*Geometry: //p')"
kill "$pid"
wait "$pid" 2>/dev/null || true
if [ "$geometry" != "974x571" ]; then
  echo "FAIL: window is $geometry, expected 974x571"
  exit 1
fi
[ -d "$home/launcher" ] || { echo "FAIL: launcher folder was not created"; exit 1; }
# The form's own colour spelling must not flood the launcher's output.
if grep -q 'QCssParser' "$home/out.log"; then
  echo "FAIL: style sheet warnings on the launcher's output"
  exit 1
fi
echo "launcher window shown at $geometry"
