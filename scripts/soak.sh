#!/usr/bin/env bash
# Soak on a noisy line: many updates and backups against the virtual receiver paced at 115200 bit/s, its
# receiver-sent bytes flipped or dropped at several rates (bench/soak/soak_main.cpp). Prints a table of
# outcomes; fails when a run ended with a wrong flash, a wrong file, or a failure that said nothing.
#   scripts/soak.sh [--runs N] [--jobs N] [--quick] [--clean]
# Takes the build of scripts/test.sh (build/); --quick is the short run CI makes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d build ]; then
  cmake -S . -B build -G Ninja -DTORVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target soak >/dev/null
exec build/bin/soak "$@"
