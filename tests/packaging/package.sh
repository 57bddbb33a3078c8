#!/usr/bin/env bash
# The Debian package as a player gets it: made with CPack, checked by
# lintian, unpacked into a throw-away root, its desktop entry and AppStream
# metadata validated, and the program started from there under Xvfb.
# Usage: package.sh <build folder>
set -euo pipefail
if [ -z "${PACKAGE_TEST_HOME:-}" ]; then
  home="$(mktemp -d)"
  touch "$home/.package-test-home"
  exec env -u QT_QPA_PLATFORM -u KESTRUNE_HOME PACKAGE_TEST_HOME="$home" HOME="$home" \
    XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" \
    dbus-run-session -- bash "$(dirname "$0")/../support/private-display.sh" 1280x800x24 \
    bash "$0" "$@"
fi
build="$(cd "$1" && pwd)"
work="$PACKAGE_TEST_HOME"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  # The keyring daemon of the session may still be writing there.
  if [ -f "$work/.package-test-home" ]; then
    rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" 2>/dev/null || true; }
  fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not make the package"; }
debs=("$work"/out/kestrune-launcher_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no kestrune-launcher_<version>_amd64.deb"
deb="${debs[0]}"
echo "package: $(basename "$deb")"

depends="$(dpkg-deb -f "$deb" Depends)"
case ", $depends," in
  *", unzip,"* | *", unzip "*) ;;
  *) fail "Depends lacks unzip: $depends" ;;
esac
case "$depends" in
  *libqt5widgets5*) ;;
  *) fail "Depends has no libraries from shlibdeps: $depends" ;;
esac
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

lintian "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then
  cat "$work/lintian.log"
  fail "lintian reports errors"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/games/kestrune-launcher"
[ -x "$program" ] || fail "no program in the package"
desktop="$root/usr/share/applications/kestrune-launcher.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Name=Kestrune Online Launcher' "$desktop" || fail "desktop entry names another program"
grep -qx 'Categories=Game;' "$desktop" || fail "desktop entry is not in the Game category"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
for size in 16 24 32 40 48 64 96 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" || fail "metainfo does not validate"
grep -q '<image>https\?://[^<]*</image>' "${metainfo[0]}" || fail "metainfo has no screenshot URL"
copyright="$root/usr/share/doc/kestrune-launcher/copyright"
grep -q 'SIL OPEN FONT LICENSE\|Open Font License' "$copyright" || fail "the fonts' licence is missing"

# Runs from anywhere: its pictures are inside it, its data in the per-user folder.
cd /
version="$("$program" --version)"
[ "$version" = "Kestrune Online Launcher $(dpkg-deb -f "$deb" Version)" ] ||
  fail "--version says '$version'"
KESTRUNE_BASE_URL="http://127.0.0.1:9/" "$program" >"$work/launcher.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 150); do
  window="$(xdotool search --onlyvisible --name '^Kestrune Launcher$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/launcher.log"; fail "the unpacked launcher showed no window"; }
[ -d "$XDG_DATA_HOME/Kestrune Online Launcher" ] || fail "the per-user folder was not created"
echo "the unpacked package runs; entry, metainfo and lintian are clean"
