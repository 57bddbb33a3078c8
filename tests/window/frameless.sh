#!/usr/bin/env bash
# Drives the real frameless launcher window under Xvfb with a window manager
# (openbox): drags it by its background, resizes it from its right edge and
# from its top-left corner, and checks that the form follows in its design
# proportions. Usage: frameless.sh <launcher binary> [screenshot.png]
set -euo pipefail
# A home, a session bus and a display of its own: the launcher's credential
# store then starts nothing that outlives the test or writes to a real home.
if [ -z "${FRAMELESS_HOME:-}" ]; then
  home="$(mktemp -d)"
  touch "$home/.frameless-test-home"
  exec env -u QT_QPA_PLATFORM FRAMELESS_HOME="$home" HOME="$home" \
    XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" \
    dbus-run-session -- bash "$(dirname "$0")/../support/private-display.sh" 1280x800x24 \
    bash "$0" "$@"
fi
binary="$1"
screenshot="${2:-}"
work="$FRAMELESS_HOME"
wm_pid=""
launcher_pid=""
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  # Only the home made above, never one passed in from outside.
  [ -f "$work/.frameless-test-home" ] && rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- launcher output (last lines)"
  grep -v QCssParser "$work/launcher.log" | tail -n 20 || true
  exit 1
}

# Polls a condition (a shell command) for up to fifteen seconds: the suite
# runs in parallel, and a busy machine is slow to start and move windows.
wait_for() {
  for _ in $(seq 1 150); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The desktop query only answers once a window manager runs.
wait_for 'xdotool get_desktop >/dev/null 2>&1' || fail "openbox did not start"

# The launcher reports each drag it hands to the window manager.
QT_LOGGING_RULES="kestrune.window.frame.debug=true" \
  KESTRUNE_HOME="$work/home" KESTRUNE_BASE_URL="http://127.0.0.1:9/" "$binary" \
  >"$work/launcher.log" 2>&1 &
launcher_pid=$!
window=""
find_window() {
  window="$(xdotool search --onlyvisible --name '^Kestrune Launcher$' 2>/dev/null | head -n1)"
  [ -n "$window" ]
}
wait_for find_window || fail "no launcher window appeared"

X=0 Y=0 WIDTH=0 HEIGHT=0
geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }
# Waits until the window reports the same geometry twice in a row.
settle() {
  local before=""
  for _ in $(seq 1 50); do
    geometry
    local now="$X $Y $WIDTH $HEIGHT"
    [ "$now" = "$before" ] && return 0
    before="$now"
    sleep 0.1
  done
  return 1
}
# The design proportions 974 x 571, to the pixel that rounding leaves open.
proportioned() {
  local off=$(( HEIGHT - WIDTH * 571 / 974 ))
  [ "$off" -ge -1 ] && [ "$off" -le 1 ]
}
reports() { grep -c "$1" "$work/launcher.log" || true; }
handovers() { reports 'system .* started from'; }
# Presses at a point, moves the pointer there by steps, rests for the given
# seconds (none by default) and lets go. A player's hand waits for the window
# to answer the press; so does this, for the launcher to hand the drag to the
# window manager, however busy the machine is.
drag() {
  local from_x="$1" from_y="$2" dx="$3" dy="$4" rest="${5:-0}"
  local before
  before="$(handovers)"
  xdotool mousemove "$from_x" "$from_y"
  xdotool mousedown 1
  wait_for '[ "$(handovers)" -gt "$before" ]' || fail "the press at $from_x,$from_y started no drag"
  for step in 1 2 3 4 5 6; do
    xdotool mousemove "$(( from_x + dx * step / 6 ))" "$(( from_y + dy * step / 6 ))"
    sleep 0.02
  done
  sleep "$rest"
  xdotool mouseup 1
}

settle || fail "the window did not come to rest"
[ "$WIDTH x $HEIGHT" = "974 x 571" ] || fail "window is ${WIDTH}x$HEIGHT, expected 974x571"

# Drag by the server panel's background, left of everything on it.
start_x=$X start_y=$Y
drag $(( X + 50 )) $(( Y + 40 )) -120 -80
wait_for 'geometry; [ "$X,$Y" = "$(( start_x - 120 )),$(( start_y - 80 ))" ]' ||
  fail "dragged from $start_x,$start_y by -120,-80 but the window is at $X,$Y"
[ "$WIDTH x $HEIGHT" = "974 x 571" ] || fail "dragging resized the window to ${WIDTH}x$HEIGHT"
echo "dragged from $start_x,$start_y to $X,$Y"

# A press that the launcher handles late, after the pointer has moved on, as
# on a busy machine: the launcher is held still while the player presses and
# starts to drag. The window must still end where the pointer takes it, not
# short by the steps made before the launcher looked.
start_x=$X start_y=$Y
before="$(handovers)"
xdotool mousemove $(( X + 50 )) $(( Y + 40 ))
kill -STOP "$launcher_pid"
xdotool mousedown 1
xdotool mousemove $(( X + 50 + 60 )) $(( Y + 40 + 30 ))
kill -CONT "$launcher_pid"
wait_for '[ "$(handovers)" -gt "$before" ]' || fail "a press handled late started no drag"
xdotool mousemove $(( X + 50 + 90 )) $(( Y + 40 + 50 ))
xdotool mouseup 1
wait_for 'geometry; [ "$X,$Y" = "$(( start_x + 90 )),$(( start_y + 50 ))" ]' ||
  fail "dragged late from $start_x,$start_y by 90,50 but the window is at $X,$Y"
echo "dragged late from $start_x,$start_y to $X,$Y"

# A press that the launcher handles only after its release: the window manager
# cannot take a drag that is over, so the launcher replays it by hand. The
# window ends where the drag put it, and the pointer moving on afterwards,
# with no button held, does not take it further.
start_x=$X start_y=$Y
before="$(reports 'handled after its release')"
xdotool mousemove $(( X + 50 )) $(( Y + 40 ))
kill -STOP "$launcher_pid"
xdotool mousedown 1
xdotool mousemove $(( X + 50 - 40 )) $(( Y + 40 ))
xdotool mouseup 1
kill -CONT "$launcher_pid"
wait_for '[ "$(reports "handled after its release")" -gt "$before" ]' ||
  fail "a press handled after its release was not recognised as such"
xdotool mousemove $(( X + 50 - 80 )) $(( Y + 40 + 30 ))
settle && [ "$X,$Y" = "$(( start_x - 40 )),$start_y" ] ||
  fail "a drag by -40,0 handled after its release left the window at $X,$Y, from $start_x,$start_y"
echo "a drag handled after its release: from $start_x,$start_y to $X,$Y"

# Milliseconds since the epoch.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Polls the geometry as fast as the X server answers until a condition holds,
# for up to fifteen seconds, and sets FOLLOWED_MS to the time it took.
FOLLOWED_MS=0
follow() {
  local since deadline
  since="$(now_ms)"
  deadline=$(( since + 15000 ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    geometry
    if eval "$1"; then
      FOLLOWED_MS=$(( $(now_ms) - since ))
      return 0
    fi
  done
  return 1
}

# Wider from the right edge: the window manager resizes, the form follows.
# The pointer rests before it lets go, longer than the form waits for a size
# to settle: the form must not resize the window under the manager's drag.
# After the release the pointer stays where it is: the form must follow the
# release by itself, as the player expects, without the pointer moving on.
before_x=$X before_y=$Y before_width=$WIDTH
drag $(( X + WIDTH - 3 )) $(( Y + HEIGHT / 2 )) 150 0 0.4
follow '[ "$WIDTH" -ne "$before_width" ] && proportioned' ||
  fail "after a right-edge resize by 150 the window is ${WIDTH}x$HEIGHT"
right_ms=$FOLLOWED_MS
settle || fail "the window did not come to rest after a right-edge resize"
proportioned || fail "after a right-edge resize the window came to rest at ${WIDTH}x$HEIGHT"
[ "$WIDTH" -ge $(( before_width + 140 )) ] && [ "$WIDTH" -le $(( before_width + 150 )) ] ||
  fail "right-edge resize by 150 made the window $WIDTH wide"
[ "$X,$Y" = "$before_x,$before_y" ] || fail "a right-edge resize moved the window to $X,$Y"
echo "right edge: ${before_width}x571 -> ${WIDTH}x$HEIGHT; the form followed $right_ms ms after the release"

# Smaller from the top-left corner: both edges move, the form fits again;
# again no pointer move after the release.
before_width=$WIDTH before_height=$HEIGHT
drag $(( X + 2 )) $(( Y + 2 )) 200 60 0.4
follow '[ "$WIDTH" -lt "$before_width" ] && proportioned' ||
  fail "after a top-left resize the window is ${WIDTH}x$HEIGHT"
corner_ms=$FOLLOWED_MS
settle && proportioned || fail "after a top-left resize the window came to rest at ${WIDTH}x$HEIGHT"
[ "$HEIGHT" -le $(( before_height - 60 )) ] ||
  fail "a top-left resize by 60 left the window $HEIGHT high"
echo "top-left corner: ${before_width}x$before_height -> ${WIDTH}x$HEIGHT at $X,$Y; the form followed $corner_ms ms after the release"

if [ -n "$screenshot" ]; then
  import -window root "$screenshot"
  echo "screenshot: $screenshot"
fi
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended"
