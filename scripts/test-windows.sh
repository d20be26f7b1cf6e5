#!/usr/bin/env bash
# The Windows build under Wine: cross-builds torvel.exe and torvel-cli.exe (scripts/build-windows.sh), boots a
# Wine prefix in the Windows build folder, and runs against the native virtual receiver, torvel-sim, from the
# native build folder (built when missing): the widget kit's contract (tests/kit, on a virtual display),
# tests/windows/wine_cli_test.sh (no display needed) and tests/windows/wine_wizard_test.sh (the wizard on a
# virtual display, driven through its windows).
#   TORVEL_WINDOWS_BUILD  the Windows build folder (default build-mingw)
#   TORVEL_NATIVE_BUILD   the native build folder holding bin/torvel-sim (default build)
# Needs scripts/install-deps.sh --windows. Exit status: 0 when every case passed, 1 when one failed, 2 when
# a tool is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win_build=${TORVEL_WINDOWS_BUILD:-$root/build-mingw}
native_build=${TORVEL_NATIVE_BUILD:-$root/build}

for tool in wine wineboot wineserver xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-windows.sh: $tool is missing (scripts/install-deps.sh --windows)" >&2
    exit 2
  fi
done

"$root/scripts/build-windows.sh" "$win_build"

# The tests' stand-in for the LZMA SDK's lzma.exe (tests/windows/literal_lzma.cpp).
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || cxx=x86_64-w64-mingw32-g++
mkdir -p "$win_build/test-tools"
"$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -static -static-libgcc -static-libstdc++ \
  -o "$win_build/test-tools/lzma.exe" "$root/tests/windows/literal_lzma.cpp"

sim=$native_build/bin/torvel-sim
if [ ! -x "$sim" ]; then
  if [ ! -f "$native_build/CMakeCache.txt" ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$root" -B "$native_build" "${generator[@]}" -DTORVEL_WERROR=ON
  fi
  cmake --build "$native_build" --target torvel-sim -j"${TORVEL_JOBS:-2}"
fi

export WINEPREFIX=$win_build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
unset DISPLAY WAYLAND_DISPLAY
# One server for the whole run, its chatter kept out of the test output; it and every Wine process of this
# prefix go when the run ends.
wineserver -k >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"
wineserver -p >"$win_build/wineserver.log" 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows.sh: booting a Wine prefix in $WINEPREFIX"
  wineboot -i >"$win_build/wineboot.log" 2>&1
fi

# The wizard's driver (tests/windows/wizard_driver.cpp).
"$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -municode -static -static-libgcc -static-libstdc++ \
  -o "$win_build/test-tools/wizard_driver.exe" "$root/tests/windows/wizard_driver.cpp" -lcomctl32

# Dialog fonts with Arabic and Chinese letters, as a Windows machine for those languages has.
wine regedit /S "$(winepath -w "$root/tests/windows/wine_fonts.reg")"

# The widget kit's contract (tests/kit): the Windows kit must write what the Qt kit writes.
cmake --build "$win_build" --target kit_contract -j"${TORVEL_JOBS:-2}"

status=0
echo "test-windows.sh: the widget kit's contract"
rm -f "$win_build/kit_contract.out"
if (cd "$win_build" && xvfb-run -a -s "-screen 0 1024x768x24" wine bin/kit_contract.exe kit_contract.out) &&
  diff -u "$root/tests/kit/kit_contract.expected" "$win_build/kit_contract.out"; then
  echo "PASS kit contract"
else
  echo "FAIL kit contract: the Windows kit's transcript differs from tests/kit/kit_contract.expected"
  status=1
fi
bash "$root/tests/windows/wine_cli_test.sh" "$win_build/bin" "$sim" "$win_build/test-tools/lzma.exe" || status=1
# The wizard on a virtual display of its own.
xvfb-run -a -s "-screen 0 1024x768x24" \
  bash "$root/tests/windows/wine_wizard_test.sh" "$win_build/bin" "$sim" "$win_build/test-tools/wizard_driver.exe" ||
  status=1
exit "$status"
