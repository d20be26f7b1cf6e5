#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 on Debian: the wizard, torvel.exe, and the command-line
# program, torvel-cli.exe, each one self-contained executable (no DLL that Windows does not ship) in
# BUILD_DIR/bin; then the package for users, BUILD_DIR/torvel-windows-VERSION.zip: both programs, lzma.exe
# when given, a sample setting.txt and a read-me for Windows users.
#   build-windows.sh [BUILD_DIR] [--encoder LZMA_EXE]
# BUILD_DIR defaults to build-mingw in the source tree. --encoder copies the LZMA SDK's lzma.exe beside the
# programs, where whole-image updates of receivers that want compressed data look for it.
# Needs scripts/install-deps.sh --windows.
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
cmake --build "$build" --target torvel torvel-cli -j"${TORVEL_JOBS:-2}"
[ -z "$encoder" ] || cmake --build "$build" --target torvel_encoder

# The package for users: one folder in a zip.
version=$(sed -n 's/^project(Torvel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=torvel-windows-$version
stage=$build/package/$name
rm -rf "$build/package" "$build/$name.zip"
mkdir -p "$stage"
cp "$build/bin/torvel.exe" "$build/bin/torvel-cli.exe" "$stage/"
[ -z "$encoder" ] || cp "$build/bin/lzma.exe" "$stage/"
cp "$root/src/resources/windows/setting.txt" "$stage/"
# Windows line ends, so that Notepad shows the read-me's lines.
sed 's/$/\r/' "$root/src/resources/windows/README-Windows.txt" >"$stage/README.txt"
(cd "$build/package" && zip -q -r -X "../$name.zip" "$name")
echo "build-windows.sh: $build/bin/torvel.exe, $build/bin/torvel-cli.exe, $build/$name.zip"
