#!/usr/bin/env bash
# Compiles the launcher's Windows-only glue with the MinGW-w64 cross compiler,
# syntax only, against this machine's Qt 5 headers. It cannot link (there is
# no Windows Qt here) and the Qt headers are those of the Linux build, so it
# proves no more than that the Windows branches parse and name real Win32
# and Qt interfaces. Usage: syntax-check.sh [compiler]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
compiler="${1:-x86_64-w64-mingw32-g++}"
qt="$(qmake -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt5)"

includes=(-I"$qt")
for module in QtCore QtGui QtWidgets QtNetwork QtConcurrent; do includes+=(-I"$qt/$module"); done
for dir in common config window servers install news; do includes+=(-I"$root/src/$dir"); done

# What only Windows builds compile: the console for --help, the launcher
# folder's portable and per-user choice, the single-instance pipe, the entry
# point that puts them together, how a client is started and watched and
# unzip ended, and the release tool's hard links.
files=(
  src/config/buildconfig.cpp
  src/config/consoleoutput.cpp
  src/config/launcherfolder.cpp
  src/config/singleinstance.cpp
  src/config/commandline.cpp
  src/config/glintegration.cpp
  src/main.cpp
  src/install/clientstarter.cpp
  src/install/unzip.cpp
  tools/publish/fileplacing.cpp
)
status=0
for file in "${files[@]}"; do
  # Qt's Linux headers declare their exports without dllimport; that and
  # nothing else is what the cross compiler may warn about.
  if "$compiler" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes \
    -D_WIN32_WINNT=0x0601 -DKESTRUNE_DEFAULT_UNZIP='"./unzip.exe"' \
    -DKESTRUNE_DEFAULT_BASE_URL='""' -DKESTRUNE_DEFAULT_WEBSITE_URL='""' \
    -DKESTRUNE_DEFAULT_DISCORD_URL='""' -DKESTRUNE_DEFAULT_FACEBOOK_URL='""' \
    -DKESTRUNE_DEFAULT_LAUNCHER_VERSION='"1"' -DKESTRUNE_DEFAULT_MANIFEST_KEY='""' \
    "${includes[@]}" "$root/$file"; then
    echo "ok   $file"
  else
    echo "FAIL $file"
    status=1
  fi
done
exit $status
