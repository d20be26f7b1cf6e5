#!/usr/bin/env bash
# Cross-builds the Windows command-line program, torvel-cli.exe, with mingw-w64 on Debian: one
# self-contained executable (no DLLs beside it) in BUILD_DIR/bin.
#   build-windows.sh [BUILD_DIR] [--encoder LZMA_EXE]
# BUILD_DIR defaults to build-mingw in the source tree. --encoder copies the LZMA SDK's lzma.exe beside
# torvel-cli.exe, where whole-image updates of receivers that want compressed data look for it.
# Needs scripts/install-deps.sh --windows. The wizard needs Qt for Windows, which Debian does not ship: see
# "## Windows" in README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=""
encoder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --encoder)
      [ $# -ge 2 ] || { echo "build-windows.sh: --encoder needs a file" >&2; exit 2; }
      encoder=$(realpath "$2")
      [ -f "$encoder" ] || { echo "build-windows.sh: $2 not found" >&2; exit 2; }
      shift 2
      ;;
    -h | --help) sed -n '2,9p' "$0"; exit 0 ;;
    -*) echo "build-windows.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=${build:-$root/build-mingw}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null && ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "build-windows.sh: the mingw-w64 cross compiler is missing (scripts/install-deps.sh --windows)" >&2
  exit 2
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# A folder configured once keeps its generator; only a new one gets it.
[ -f "$build/CMakeCache.txt" ] && generator=()

cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DTORVEL_WERROR=ON \
  -DTORVEL_WINDOWS_ENCODER="$encoder"
cmake --build "$build" --target torvel-cli -j"${TORVEL_JOBS:-2}"
[ -z "$encoder" ] || cmake --build "$build" --target torvel_encoder
echo "build-windows.sh: $build/bin/torvel-cli.exe"
