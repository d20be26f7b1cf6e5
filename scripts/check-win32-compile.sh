#!/usr/bin/env bash
# Checks that the Windows serial backend and what it is linked with compile, without a Windows machine:
# syntax and types only, with the mingw-w64 cross compiler (Debian: g++-mingw-w64-x86-64,
# scripts/install-deps.sh --windows).
set -euo pipefail
cd "$(dirname "$0")/.."
# The posix thread model: the program needs std::thread and std::mutex, which GCC 12's win32 model lacks.
cxx=${CXX_WIN32:-}
if [ -z "$cxx" ]; then
  cxx=x86_64-w64-mingw32-g++
  command -v x86_64-w64-mingw32-g++-posix >/dev/null && cxx=x86_64-w64-mingw32-g++-posix
fi
if ! command -v "$cxx" >/dev/null; then
  echo "check-win32-compile.sh: $cxx not found (scripts/install-deps.sh --windows installs it)" >&2
  exit 2
fi
files=(
  src/link/serial_win32.cpp
  src/link/port_list_win32.cpp
  src/link/serial_link.cpp
  src/link/time_source.cpp
  src/protocol/handshake.cpp
  src/image/compress_win32.cpp
  src/image/compress.cpp
  src/image/file_length.cpp
  src/image/image_walk.cpp
  src/image/settings.cpp
)
status=0
for f in "${files[@]}"; do
  if "$cxx" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -Isrc "$f"; then
    echo "ok    $f"
  else
    echo "FAIL  $f"
    status=1
  fi
done
exit $status
