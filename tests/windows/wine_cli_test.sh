#!/usr/bin/env bash
# torvel-cli.exe under Wine against the native virtual receiver (torvel-sim): the Windows serial backend over
# a pseudo-terminal that Wine serves as a COM port, Windows paths for images, temporary files and backups,
# and the encoder's Windows start-up. Each road is checked as the Linux tests check it: exit status, the
# program's own texts, and files byte for byte (the receiver's flash is read back with a backup).
#
#   wine_cli_test.sh WINDOWS_BIN_DIR TORVEL_SIM [LZMA_EXE]
#
# LZMA_EXE, an encoder for Windows with lzma.exe's command line (test-windows.sh builds literal_lzma.cpp),
# adds a compressed update run through it; without it that case is skipped.
#
# WINEPREFIX must name a booted prefix (scripts/test-windows.sh makes one). The receiver's pseudo-terminal is
# linked as dosdevices/com5 (and com12, for a two-digit port); Wine takes a new link at once.
# Parity even (the default) is used only on the first open of a fresh pseudo-terminal, every other run uses
# parity none: Linux keeps no parity on a pseudo-terminal, and once a run has set it, Wine's next
# SetCommState asking for it again fails there with "Invalid parameter" (EINVAL from tcsetattr). A real COM
# port has no such limit.
# Ends with "N passed, N failed"; exit status 0 only when nothing failed.
set -uo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "usage: WINEPREFIX=PREFIX $0 WINDOWS_BIN_DIR TORVEL_SIM [LZMA_EXE]" >&2
  exit 2
fi
win_bin=$(cd "$1" && pwd)
sim=$2
encoder=${3:-}
cli_exe=$win_bin/torvel-cli.exe
for f in "$cli_exe" "$sim" ${encoder:+"$encoder"}; do
  [ -x "$f" ] || { echo "wine_cli_test.sh: $f not found" >&2; exit 2; }
done
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
unset DISPLAY                               # everything here runs without a display

# The work folder, the receiver, the case helpers and the fixtures, shared with the wizard's tests.
source "$(dirname "$0")/wine_cases.sh"

# ---- cases -----------------------------------------------------------------------------------------------

begin "info over a two-digit port (COM12), default parity even"
settings 1 1
if start_sim --image "$sample"; then
  ln -sfn "$(sim_device)" "$WINEPREFIX/dosdevices/com12"
  cli 5 --port COM12 info
  expect_status 0
  expect_in out $'Connect to STB, Please Wait \nTest serial port \nGet Flash Chunk Information\n'
  expect_in out $'protocol version: 2.2\nflash size: 0x200000 (2048 KiB)\nchunks: 3\n'
  expect_in out " 0  0xE3000010  BOOTLOADER        V1.20             65536"
  expect_in out " 2  0x04FB0100  DEFAULTDB         V1.00             8320"
  expect_empty err
  expect_in sim.log "command: version -r"
  expect_not_in sim.log "command: reboot"
fi
end

begin "backup, packet form (dump 0 0); a target that begins with a slash is a path, not an option"
settings 1 1
if start_sim --image "$sample"; then
  backup_equals "$sample"
  expect_in sim.log "command: dump 0 0"
  expect_in sim.log "command: reboot"
  # Wine takes a path from the root as one on drive Z:, the Unix root.
  cli 5 "${line[@]}" --settings setting.txt backup "$work/case/slash.bin"
  expect_status 0
  expect_in out "Backup complete"
  expect_file_is "$work/case/slash.bin" "$work/case/expected-flash.bin"
fi
end

begin "whole-image update without compression (protocol 2.1), boot-loader slot cut through a temporary file"
settings 1 1
if start_sim --marker 2.1 --image "$damaged"; then
  cp "$sample" "$work/case/new.bin"
  cli 5 "${line[@]}" --settings setting.txt flash "$(winpath "$work/case/new.bin")"
  expect_status 0
  expect_in out "transfer 100%"
  expect_in out "burn 100%"
  expect_in out "Success to Download."
  expect_empty err
  expect_in sim.log "command: transferraw "
  expect_not_in sim.log "transferraw -z"
  expect_in sim.log "command: reboot"
  # The image without its boot-loader slot went through a new new.bin.XXXXXX.tmp, which a good transfer
  # removes; a file of the user's named new.bin.tmp is never touched.
  for left in "$work/case/new.bin."*.tmp; do [ -e "$left" ] && fail "$(basename "$left") left behind"; done
  expect_file_is "$work/case/new.bin" "$sample"
  backup_equals "$sample"
fi
end

for format in 1 2; do
  begin "chosen-chunks update, transfer format $format; backup in its dump form"
  settings "$format" 1
  if start_sim --marker none --format "$format" --image "$damaged"; then
    cli 5 "${line[@]}" --settings setting.txt flash-chunks "MAINCODE=$(winpath "$sample")"
    expect_status 0
    expect_in out "Success to Download."
    expect_empty err
    expect_in sim.log "(format $format)"
    expect_in sim.log "command: move "
    expect_in sim.log "command: reboot"
    backup_equals "$sample"
    if [ "$format" -eq 1 ]; then expect_in sim.log $'command: dump\n'; else expect_in sim.log "command: dump 0 0"; fi
  fi
  end
done

begin "silent receiver: the probe fails and an earlier backup stays"
settings 1 1
if start_sim --fault-silent; then
  cli 100 "${line[@]}" info
  expect_status 1
  expect_in out "Test serial port ...................."
  expect_in err "serial port probe error!"
  printf 'an earlier copy' >"$work/case/old.bin"
  cli 100 "${line[@]}" backup "$(winpath "$work/case/old.bin")"
  expect_status 1
  expect_in err "serial port probe error!"
  [ "$(cat "$work/case/old.bin")" = "an earlier copy" ] || fail "old.bin changed"
fi
end

begin "ports: the COM ports the system knows (SetupAPI's Ports class and the system's list), text and JSON"
cli 1 ports
expect_status 0
expect_empty err
while IFS= read -r port_line; do
  [[ $port_line =~ ^COM[0-9]+($|\ \ ) ]] || fail "not a port's line: $port_line"
done <"$work/case/out"
cli 1 --json ports
expect_status 0
expect_in out $'{\n  "ports": ['
while IFS= read -r device_line; do
  [[ $device_line =~ ^\ +\"device\":\ \"COM[0-9]+\",$ ]] || fail "not a port's device: $device_line"
done < <(grep '"device"' "$work/case/out")
[ "$(grep -c '"device"' "$work/case/out")" -eq "$(grep -c . "$work/case/err")" ] ||
  fail "the document and the lines on stderr list different ports"
end

begin "chunk tools: a backup taken apart, built again and compared, with Windows paths"
flash_of "$sample" "$work/case/backup.bin"
cli 1 unpack "$(winpath "$work/case/backup.bin")" "$(winpath "$work/case/parts")"
expect_status 0
expect_empty err
expect_in out 'parts\01-MAINCODE.bin'
for file in 00-BOOTLOADER.bin 01-MAINCODE.bin 02-DEFAULTDB.bin chunks.json; do
  [ -f "$work/case/parts/$file" ] || fail "parts/$file missing"
done
cli 1 pack "$(winpath "$work/case/parts")" "$(winpath "$work/case/packed.bin")"
expect_status 0
expect_file_is "$work/case/packed.bin" "$sample"
cli 1 diff "$(winpath "$work/case/backup.bin")" "$(winpath "$work/case/packed.bin")"
expect_status 0
expect_in out $'BOOTLOADER: same\nMAINCODE: same\nDEFAULTDB: same'
# A manifest names files inside its own folder only: a Windows path out of it is refused, nothing written.
sed -i 's/"01-MAINCODE.bin"/"..\\\\backup.bin"/' "$work/case/parts/chunks.json"
cli 1 pack "$(winpath "$work/case/parts")" "$(winpath "$work/case/other.bin")"
expect_status 1
expect_in err 'is not the name of a file in the manifest'
[ -e "$work/case/other.bin" ] && fail "other.bin written"
end

begin "a port with nothing behind it"
settings 1 1
cli 5 --port COM31 info
expect_status 1
expect_in err "Open Serail Port Failed"
[ "$(grep -c . "$work/case/err")" -eq 2 ] || fail "expected the failure and the system's reason on stderr"
end

begin "compressed update with no lzma.exe beside the program"
settings 1 1
# A copy of the program in a folder of its own, so that no encoder stands beside it.
mkdir -p "$work/case/bin" && cp "$cli_exe" "$work/case/bin/"
if start_sim --image "$damaged"; then  # protocol 2.2: the receiver asks for compressed data
  cp "$sample" "$work/case/new.bin"
  cli_from "$work/case/bin/torvel-cli.exe" 5 "${line[@]}" --settings setting.txt \
    flash "$(winpath "$work/case/new.bin")" --include-boot
  expect_status 1
  expect_in err "Download Failed!"
  [ "$(head -n 1 "$work/case/err")" != "Download Failed!" ] || fail "no system text for the missing encoder"
  expect_not_in out "Success to Download."
  expect_not_in sim.log "command: burn"
  for left in "$work/case/new.bin."*7z; do [ -e "$left" ] && fail "$(basename "$left") left behind"; done
fi
end

if [ -n "$encoder" ]; then
  begin "compressed whole-image update through lzma.exe, blanks in every path"
  settings 1 1
  # The program and its encoder in a folder with a blank, the image in another: every path must reach the
  # encoder as one argument, and the encoder is found beside the program, not along PATH.
  mkdir -p "$work/case/tool folder" "$work/case/my images"
  cp "$cli_exe" "$work/case/tool folder/"
  cp "$encoder" "$work/case/tool folder/lzma.exe"
  if start_sim --image "$damaged"; then  # protocol 2.2: the receiver asks for compressed data
    image="$work/case/my images/new.bin"
    cp "$sample" "$image"
    cli_from "$work/case/tool folder/torvel-cli.exe" 5 "${line[@]}" --settings setting.txt \
      flash "$(winpath "$image")"
    expect_status 0
    expect_in out "Success to Download."
    expect_empty err
    expect_in sim.log "command: transferraw -z "
    expect_in sim.log "command: reboot"
    # The boot-loader slot was cut into new.bin.XXXXXX.tmp and compressed into new.bin.XXXXXX.tmp.7z; both go
    # after a good transfer.
    for left in "$image."*.tmp "$image."*.tmp.7z; do
      [ -e "$left" ] && fail "$(basename "$left") left behind"
    done
    backup_equals "$sample"
  fi
  end
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
