#!/usr/bin/env bash
# Screenshots of what a player sees, for proving that a start-up change left
# the look alone. Usage:
#   bench/startup/screens.sh <launcher binary> <output folder>
#   bench/startup/screens.sh --compare <reference folder> <folder>
# The first form serves the demo content on 127.0.0.1, starts the launcher
# under Xvfb and saves one PNG per scene once the window has stopped changing.
# The second compares two such folders scene by scene and fails when a scene
# differs beyond the tolerance.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

# A pixel counts as changed when a channel moves by more than this share of
# full scale; a scene passes when at most this many pixels changed.
fuzz="3%"
max_changed=50

if [ "${1:-}" = "--compare" ]; then
  reference="$2"
  candidate="$3"
  status=0
  for shot in "$reference"/*.png; do
    name="$(basename "$shot")"
    if [ ! -f "$candidate/$name" ]; then
      echo "$name: missing"
      status=1
      continue
    fi
    changed="$(compare -metric AE -fuzz "$fuzz" "$shot" "$candidate/$name" null: 2>&1 || true)"
    peak="$(compare -metric PAE "$shot" "$candidate/$name" null: 2>&1 || true)"
    verdict="same"
    if ! [[ "$changed" =~ ^[0-9]+$ ]] || [ "$changed" -gt "$max_changed" ]; then
      verdict="DIFFERENT"
      status=1
    fi
    printf '%-22s %s: %s pixels beyond %s, peak channel difference %s\n' \
      "$name" "$verdict" "$changed" "$fuzz" "$peak"
  done
  exit $status
fi

if [ -z "${SCREENS_UNDER_XVFB:-}" ]; then
  SCREENS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" env -u QT_QPA_PLATFORM \
    bash "$0" "$@"
fi

launcher="$(realpath "$1")"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
work="$(mktemp -d)"
server_pid=""
pid=""
cleanup() {
  for p in $pid $server_pid; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/served"
python3 "$root/tests/support/launcherserver.py" --root "$work/served" --forever \
  >"$work/ports" 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^http \([0-9][0-9]*\)$/\1/p' "$work/ports")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "screens: the demo server did not start" >&2; exit 1; }
base="http://127.0.0.1:$port/"
# The demo release, made as scripts/demo makes it.
"${KESTRUNE_PUBLISH:-$root/build/tools/publish/kestrune-publish}" release "$root/demo/release" \
  "$work/served" --base-url "$base" >/dev/null

# The pointer rests off the window, so nothing glows by chance.
xdotool mousemove 1270 790

start() { # base URL, settings line
  mkdir -p "$work/home"
  rm -rf "$work/home"/*
  [ -n "$2" ] && printf '%s' "$2" >"$work/home/settings.txt"
  KESTRUNE_HOME="$work/home" KESTRUNE_BASE_URL="$1" \
    KESTRUNE_CREDENTIAL_KEY="Kestrune Online Launcher/access-code/screens" \
    "$launcher" >"$work/launcher.log" 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --name '^Kestrune Launcher$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "screens: no launcher window" >&2; cat "$work/launcher.log" >&2; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

grab() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; }

# Saves the scene once two grabs a second apart are the same (pictures and
# hover effects have arrived), giving up after 15 s.
scene() {
  local name="$1" previous="$work/previous.png" current="$work/current.png"
  grab "$previous"
  for _ in $(seq 1 15); do
    sleep 1
    grab "$current"
    if [ "$(compare -metric AE "$previous" "$current" null: 2>&1 || true)" = "0" ]; then
      cp "$current" "$out/$name.png"
      echo "saved $out/$name.png"
      return
    fi
    mv "$current" "$previous"
  done
  echo "screens: $name never settled" >&2
  exit 1
}

# Window coordinates of a point, made absolute.
at() { xdotool mousemove "$((X + $1))" "$((Y + $2))"; }

# Nothing answers: the window says it is connecting.
start "http://127.0.0.1:9/" ""
scene connecting
stop

# A remembered client: the Home tab, its slides, the news.
start "$base" "Aurora|Official|true|"
scene home
at 828 503 # the Download button glows
scene home-hover
at 619 31 # the News tab
xdotool click 1
at 1270 790
scene news
at 346 255 # the big tile glows
scene news-hover
at 790 31 # SELECT SERVER
xdotool click 1
at 1270 790
scene servers
stop
