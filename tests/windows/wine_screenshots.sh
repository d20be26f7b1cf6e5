#!/usr/bin/env bash
# The shots of scripts/screenshots-windows.sh, on the virtual display it gives: torvel.exe driven by
# wizard_driver.exe, in the seed's texts (OUT_FOLDER) and in English (OUT_FOLDER/en, the wizard started with
# --lang en). No window manager runs there, so windows show without their frames (a Wine desktop of their own
# would draw them, but the driver does not reach windows on another desktop yet).
#   wine_screenshots.sh WINDOWS_BIN_DIR TORVEL_SIM WIZARD_DRIVER_EXE OUT_FOLDER
set -uo pipefail
win_bin=$(cd "$1" && pwd)
sim=$2
driver_exe=$3
out=$4
cli_exe=$win_bin/torvel-cli.exe
source "$(dirname "$0")/wine_cases.sh"
desktop_pid=""
trap '[ -n "$desktop_pid" ] && kill "$desktop_pid" 2>/dev/null; cleanup' EXIT

# drive STEP...: the driver's steps, its failures shown; the driver's own exit status.
drive() {
  (cd "$work/case" && TORVEL_DRIVER_WAIT=${TORVEL_DRIVER_WAIT:-30} wine "$driver_exe" "$@" >"$work/case/driver.raw")
  local status=$?
  tr -d '\r' <"$work/case/driver.raw" | grep -v '^  ok'
  return "$status"
}
shot() {
  sleep 0.7  # the last change painted
  import -window root "$out/$1.png" && echo "$out/$1.png"
}
# A wizard in the case folder, in the language of the pass, with the receiver's port and parity None.
start_wizard() {
  (cd "$work/case" && exec wine "$win_bin/torvel.exe" --lang "$lang" >/dev/null 2>&1) &
  desktop_pid=$!
  drive wizard type 1039 COM5 choose 1041 0
}
stop_wizard() {
  drive click 2 gone
  wait "$desktop_pid" 2>/dev/null
  desktop_pid=""
}

all_out=$out
for lang in ar en; do
if [ "$lang" = en ]; then
  out=$all_out/en about_caption=About
else
  out=$all_out about_caption="عن البرنامج"
fi
mkdir -p "$out"

begin "pages ($lang)"
printf '[TRANSFER_FORMAT2]:2\r\n[Include_Boot]:1\r\n[Zip]:0\r\n[Chunk_Masked]:E3000010,\r\n' >"$work/case/setting.txt"
cp "$sample" "$work/case/new.bin"
start_sim --marker 2.1 --image "$damaged" --pace 115200
start_wizard
shot 01-port-page
drive click 1003 shown 1009
shot 02-chunk-page-whole-image
drive click 1009 pick 1008 0 open 1008 0 file "$(winpath "$work/case/new.bin")" box Torvel "*" \
  item 1008 0 "MAINCODE:    $(winpath "$work/case/new.bin")"
shot 03-chunk-page-chosen-chunks
drive click 1009 click 1011 file "$(winpath "$work/case/new.bin")" click 1003 text-has 1016 "%"
sleep 4
shot 04-download-running
drive text 1020 'press "Back" to upgrade other.'
shot 05-download-done
drive click 1002 shown 1021 click 1021 file "$(winpath "$work/case/slow.bin")" shown 1034 text-has 1035 "%"
sleep 2
shot 06-backup-running
drive click 2 shown 1021
shot 07-port-page-after-cancel
drive syscommand 16
sleep 1
shot 08-about
drive box "$about_caption" "*" 2>/dev/null || drive click 1 || true
stop_wizard
end

begin "backup done and a message box ($lang)"
printf '[TRANSFER_FORMAT2]:2\r\n[Include_Boot]:0\r\n[Zip]:0\r\n[Chunk_Masked]:E3000010,\r\n' >"$work/case/setting.txt"
start_sim --image "$sample"
start_wizard
drive click 1021 file "$(winpath "$work/case/copy.bin")" shown 1036
shot 09-backup-done
drive click 1036 click 1003 shown 1009 click 1009 click 1003
sleep 1
shot 10-message-box
drive box Torvel "Please Select chunk to Upgrade."
stop_wizard
end

begin "page 2's checks and their phases on page 3 ($lang)"
if [ "$lang" = en ]; then
  saving="Saving a copy of the flash" reading="Reading the flash back"
else
  saving="جارى حفظ نسخه من الفلاش" reading="جارى اعاده قراءه الفلاش"
fi
printf '[TRANSFER_FORMAT2]:2\r\n[Include_Boot]:1\r\n[Zip]:0\r\n[Chunk_Masked]:E3000010,\r\n' >"$work/case/setting.txt"
cp "$sample" "$work/case/new.bin"
start_sim --image "$damaged" --pace 115200
start_wizard
drive click 1003 shown 1009 click 1011 file "$(winpath "$work/case/new.bin")" click 1050 click 1051 click 1052
shot 11-chunk-page-checks
drive click 1003 file "$(winpath "$work/case/before-update.bin")" text 1019 "$saving" text-has 1016 "%"
sleep 3
shot 12-download-saving-copy
drive text 1019 "$reading" text-has 1016 "%"
sleep 3
shot 13-download-reading-back
TORVEL_DRIVER_WAIT=120 drive text 1019 "Verified."
shot 14-download-verified
stop_wizard
end
done
