#!/usr/bin/env bash
# Makes the Debian package: installs what is missing, builds and packs with CPack. The .deb lands in
# BUILD_DIR/package/ and its path is the last line printed.
#   scripts/package.sh              a Release build in build-package/, without the tests
#   scripts/package.sh BUILD_DIR    packs an existing build folder as it is configured (CI packs the one
#                                   scripts/test.sh built and tested)
# The package holds the wizard, torvel-cli and torvel-sim in /usr/lib/torvel with the private `lzma` link,
# links in /usr/bin, the desktop entry, icons, metainfo and manual pages. Its dependencies are the shared
# libraries dpkg-shlibdeps finds, plus lzma-alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

scripts/install-deps.sh --package
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVEL_WERROR=ON -DTORVEL_BUILD_TESTS=OFF \
    >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
deb=$(find "$build/package" -maxdepth 1 -name 'torvel_*.deb' -print -quit)
[ -n "$deb" ] || { echo "package.sh: cpack made no .deb" >&2; exit 1; }
dpkg-deb --field "$deb" Package Version Depends
realpath "$deb"
