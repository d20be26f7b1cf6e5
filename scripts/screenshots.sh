#!/usr/bin/env bash
# Pictures of the wizard to look at: every page and the backup dialog in its states, clicked through against
# virtual receivers under a virtual display (Xvfb), into out/screenshots/.
#   scripts/screenshots.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh --gui
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DTORVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target torvel_wizard_screenshots
rm -rf out/screenshots
mkdir -p out/screenshots
# The real X11 platform on the virtual display, with the fonts a user would have (Arabic and Chinese).
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bin/torvel_wizard_screenshots" "$PWD/out/screenshots"
