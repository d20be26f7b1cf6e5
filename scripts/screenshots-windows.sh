#!/usr/bin/env bash
# Pictures of the Windows wizard to look at, as torvel.exe shows them under Wine: every page and the backup
# dialog in its states, the about box and a message box, clicked through against virtual receivers by the
# tests' driver (tests/windows/wizard_driver.cpp), into out/screenshots-windows/. Compare them with the Qt
# wizard's (scripts/screenshots.sh).
#   scripts/screenshots-windows.sh [WINDOWS_BUILD_FOLDER]     (default: build-mingw; build for torvel-sim)
#   TORVEL_SHOTS_DPI=144 scripts/screenshots-windows.sh         (the screen's resolution; 96 unless given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win_build=${1:-$root/build-mingw}
native_build=${TORVEL_NATIVE_BUILD:-$root/build}
out=$root/out/screenshots-windows
"$root/scripts/install-deps.sh" --windows
"$root/scripts/build-windows.sh" "$win_build" >/dev/null
[ -x "$native_build/bin/torvel-sim" ] || cmake --build "$native_build" --target torvel-sim
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || cxx=x86_64-w64-mingw32-g++
mkdir -p "$win_build/test-tools"
"$cxx" -std=c++17 -O2 -municode -static -static-libgcc -static-libstdc++ \
  -o "$win_build/test-tools/wizard_driver.exe" "$root/tests/windows/wizard_driver.cpp" -lcomctl32

export WINEPREFIX=$win_build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wine regedit /S "$(winepath -w "$root/tests/windows/wine_fonts.reg")"
# No window manager runs on the virtual display: Wine draws the windows' frames and captions itself, as
# Windows would.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${TORVEL_SHOTS_DPI:-96}" /f >/dev/null
# Until this server ends, every Wine process joins its desktop, which regedit opened without a display: the
# wizard would run there, out of the driver's reach and off the virtual display.
wineserver -w
# One server for the shots, its chatter kept in a log (it lists its objects when a receiver's pseudo-terminal
# hangs up); it goes when the script ends.
wineserver -p >"$win_build/wineserver-shots.log" 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

rm -rf "$out"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/tests/windows/wine_screenshots.sh" "$win_build/bin" \
  "$native_build/bin/torvel-sim" "$win_build/test-tools/wizard_driver.exe" "$out"
ls "$out"
