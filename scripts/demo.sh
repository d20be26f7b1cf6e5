#!/usr/bin/env bash
# Torvel at work without a receiver on the desk: installs what is missing, builds, starts the virtual
# receiver (torvel-sim) on a pseudo-terminal with a sample image, and runs through torvel-cli: info, a
# whole-image update, a chosen-chunks update (the main code chunk), and a backup that is compared with the
# receiver's flash. The simulator is stopped however the script ends.
#   scripts/demo.sh                          builds in build/, as scripts/test.sh does
#   TORVEL_BUILD_DIR=/tmp/b scripts/demo.sh  builds elsewhere
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/sim-device.sh
build="${TORVEL_BUILD_DIR:-$root/build}"

scripts/install-deps.sh
# The same folder and flags as scripts/test.sh, so that the two share one build.
cmake -S . -B "$build" -G Ninja -DTORVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEL_BUILD_GUI=ON \
  >/dev/null
cmake --build "$build" --target torvel-cli torvel-sim -j "$(nproc)"
cli="$build/bin/torvel-cli"
sim="$build/bin/torvel-sim"

work="$build/demo"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap stop_sim EXIT

step() { printf '\n== %s\n' "$*"; }
run() {
  printf '$ torvel-cli %s\n' "$*"
  "$cli" "$@"
}

step "A sample image: boot loader, main code and a 0x04FB0100 chunk"
"$sim" --write-sample sample.bin
"$cli" inspect sample.bin

step "The sample image taken apart into payload files and a manifest, built again, compared"
run unpack sample.bin parts
run pack parts packed.bin
run diff sample.bin packed.bin

step "The virtual receiver, its flash loaded with the sample image"
"$sim" --image sample.bin --quiet >sim.out 2>sim.err &
sim_pid=$!
device=$(sim_device sim.out "$sim_pid") || true
if [ -z "$device" ]; then
  echo "demo: torvel-sim did not start" >&2
  cat sim.err >&2
  exit 1
fi
echo "torvel-sim: serving on $device"

# The settings file every command that talks to the receiver reads from the current folder.
printf '[TRANSFER_FORMAT2]:1\n[Include_Boot]:1\n[Zip]:1\n[Chunk_Masked]:\n' >setting.txt

step "Connect: probe and information query"
run --port "$device" info

step "Whole-image update (the boot loader stays as it is)"
run --port "$device" flash sample.bin

step "Chosen-chunks update: the main code chunk, taken from the image"
run --port "$device" flash-chunks MAINCODE=sample.bin

step "The flash compared with the image, chunk by chunk, nothing written"
run --port "$device" verify sample.bin

step "Only what changed, with a copy of the old flash first and a read-back after the burn"
run --port "$device" flash sample.bin --changed-only --backup before.bin --verify

step "Backup of the whole flash, compared with the receiver's flash"
run --port "$device" backup backup.bin
# The receiver's flash: the image, then erased bytes (0xFF) up to its 2 MiB.
size=$(stat -c %s sample.bin)
{ cat sample.bin; head -c $((0x200000 - size)) /dev/zero | tr '\0' '\377'; } >expected-flash.bin
cmp expected-flash.bin backup.bin
echo "backup.bin equals the receiver's flash"

# --- wizard: opening the wizard when a display is present goes here ---
if [ -n "${DISPLAY:-}" ]; then
  step "The wizard, on the same virtual receiver (still serving)"
  cmake --build "$build" --target torvel -j "$(nproc)" >/dev/null
  echo "On page 1, type or pick this device in the port box: $device"
  echo "An image to choose on page 2: $work/sample.bin. Close the wizard to end the demo."
  # From this folder: the wizard reads setting.txt from its current directory.
  "$build/bin/torvel" || true
fi

stop_sim
sim_pid=""
trap - EXIT

cat <<EOT

Done. Files of this run: $work
With a receiver on a serial port (torvel-cli ports lists them), from a folder holding setting.txt:

  $cli --port /dev/ttyUSB0 flash firmware.bin
EOT
