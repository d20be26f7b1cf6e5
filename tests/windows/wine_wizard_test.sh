#!/usr/bin/env bash
# The wizard, torvel.exe, under Wine on a virtual display against the native virtual receiver (torvel-sim) on
# COM5, driven through its windows by wizard_driver.exe (tests/windows/wizard_driver.cpp) as a user would:
# the driver finds the wizard, presses its buttons by control id, answers its boxes and file dialogs, and
# reads its texts. What a run wrote to the receiver is read back with torvel-cli.exe's backup.
#
#   wine_wizard_test.sh WINDOWS_BIN_DIR TORVEL_SIM WIZARD_DRIVER_EXE
#
# WINEPREFIX must name a booted prefix and DISPLAY a running X server (scripts/test-windows.sh gives both).
# The wizard keeps parity None on its port page (see wine_cli_test.sh for why a pseudo-terminal needs it).
# Ends with "N passed, N failed"; exit status 0 only when nothing failed.
set -uo pipefail

if [ $# -ne 3 ] || [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "usage: WINEPREFIX=PREFIX DISPLAY=X $0 WINDOWS_BIN_DIR TORVEL_SIM WIZARD_DRIVER_EXE" >&2
  exit 2
fi
win_bin=$(cd "$1" && pwd)
sim=$2
driver_exe=$3
wizard_exe=$win_bin/torvel.exe
cli_exe=$win_bin/torvel-cli.exe
for f in "$wizard_exe" "$cli_exe" "$sim" "$driver_exe"; do
  [ -x "$f" ] || { echo "wine_wizard_test.sh: $f not found" >&2; exit 2; }
done
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

source "$(dirname "$0")/wine_cases.sh"
trap 'stop_wizard; cleanup' EXIT

# Control ids of the dialog table (src/resources/dialogs.json).
cancel=2 back=1002 next=1003
status1=1000 status2=1001 save_copy=1021 port=1039 parity=1041
chunk_list=1008 update_all=1009 image_path=1010 image_button=1011
ram_percent=1016 burn_percent=1018 download_status1=1019 download_status2=1020
dump_progress=1034 dump_percent=1035 save_done=1031 finish=1036
parity_none=0
done_text='press "Back" to upgrade other.'
# The system menu's commands: the about box, the Language submenu's entries.
about=16 lang_seed=32 lang_english=48
open_port_label=1037 test_port_label=1024

wizard_pid=""
# wizard [ARG...]: torvel.exe started in the case folder with ARGs; it runs until the case closes it.
wizard() {
  (cd "$work/case" && exec wine "$wizard_exe" "$@" >"$work/case/wizard.log" 2>&1) &
  wizard_pid=$!
}
stop_wizard() {
  if [ -n "$wizard_pid" ]; then
    kill "$wizard_pid" 2>/dev/null
    wait "$wizard_pid" 2>/dev/null
    wizard_pid=""
  fi
}
# wizard_closes: the program has ended by itself.
wizard_closes() {
  local i
  for i in $(seq 200); do
    kill -0 "$wizard_pid" 2>/dev/null || { wait "$wizard_pid" 2>/dev/null; wizard_pid=""; return 0; }
    sleep 0.1
  done
  fail "torvel.exe did not end"
}
# drive STEP...: the driver's steps; its report is shown when a step fails.
drive() {
  (cd "$work/case" && timeout 300 wine "$driver_exe" "$@" >"$work/case/driver.raw" 2>&1)
  local status=$?
  if [ "$status" -ne 0 ]; then
    fail "the driver stopped at a step (exit status $status):"
    tr -d '\r' <"$work/case/driver.raw" | sed 's/^/    /'
  fi
  return "$status"
}
finish_case() {
  stop_wizard
  end
}
# The wizard on page 1 with the receiver's port typed in and parity None chosen.
open_wizard() {
  wizard
  drive wizard type $port COM5 choose $parity $parity_none
}
connect() {
  drive click $next shown $update_all \
    item $chunk_list 0 BOOTLOADER item $chunk_list 1 MAINCODE item $chunk_list 2 DEFAULTDB enabled $back enabled $next
}
# close_wizard: Cancel, and the program ends.
close_wizard() {
  drive click $cancel gone && wizard_closes
}

# ---- cases -----------------------------------------------------------------------------------------------

begin "start-up without setting.txt: the refusal box and no wizard"
wizard
drive box Torvel "Fail to Read setting.txt
$(winepath -w "$work/case/setting.txt" 2>/dev/null): not found"
wizard_closes
finish_case

begin "connect, and page 2 in both modes"
settings 2 0
if start_sim --image "$sample"; then
  open_wizard && connect &&
    # A whole image: the list is off, the file button on; unticked, the other way round.
    drive checked $update_all disabled $chunk_list enabled $image_button \
      click $update_all unchecked $update_all enabled $chunk_list disabled $image_button \
      click $update_all checked $update_all disabled $chunk_list &&
    drive click $back shown $save_copy disabled $back enabled $next &&
    close_wizard
fi
finish_case

begin "whole-image update (protocol 2.1, plain data), then Back starts over"
settings 2 0
if start_sim --marker 2.1 --image "$damaged"; then
  cp "$sample" "$work/case/new.bin"
  open_wizard && connect &&
    drive click $image_button file "$(winpath "$work/case/new.bin")" text $image_path "$(winpath "$work/case/new.bin")" \
      click $next text $download_status2 "$done_text" text $burn_percent "100%" text $ram_percent "100%" \
      enabled $back disabled $next click $back shown $save_copy enabled $next &&
    close_wizard
  expect_in sim.log "command: reboot"
  backup_equals "$sample"
fi
finish_case

begin "page 2 refuses an image whose chunk chain is not sound: the walk's reason, page 2 stays, nothing sent"
settings 2 0
if start_sim --marker 2.1 --image "$sample"; then
  cp "$damaged" "$work/case/broken.bin"
  # The reason as inspect gives it, after the path (the native torvel-cli beside the simulator walks the same).
  reason=$("$(dirname "$sim")/torvel-cli" inspect "$work/case/broken.bin" 2>&1 >/dev/null)
  reason=${reason#"$work/case/broken.bin"}
  open_wizard && connect &&
    drive click $image_button file "$(winpath "$work/case/broken.bin")" click $next \
      box Torvel "$(winpath "$work/case/broken.bin")$reason" \
      shown $update_all text $image_path "$(winpath "$work/case/broken.bin")" enabled $next &&
    close_wizard
  expect_not_in sim.log "command: address"
  expect_not_in sim.log "command: burn"
fi
finish_case

begin "chosen-chunks update: MAINCODE taken from a whole image, the boot loaders' versions told"
settings 2 0
if start_sim --marker none --format 2 --image "$damaged"; then
  cp "$sample" "$work/case/main.bin"
  open_wizard && connect &&
    drive click $update_all pick $chunk_list 1 open $chunk_list 1 file "$(winpath "$work/case/main.bin")" \
      box Torvel "Slave: V1.20, Local: V1.20" \
      item $chunk_list 1 "MAINCODE:    $(winpath "$work/case/main.bin")" \
      click $next text $download_status2 "$done_text" &&
    close_wizard
  expect_in sim.log "command: move "
  backup_equals "$sample"
fi
finish_case

begin "failed download: the burn's boxes, then Back to page 2"
settings 2 0
if start_sim --marker 2.1 --image "$damaged" --fault-burn-error-at-kib 0; then
  cp "$sample" "$work/case/new.bin"
  open_wizard && connect &&
    drive click $image_button file "$(winpath "$work/case/new.bin")" click $next \
      box Error "Burn Flash error, error address:010000" box Torvel "burn error!" \
      text $download_status1 "Burn Flash Failed!" text $download_status2 "" enabled $back disabled $next \
      click $back shown $update_all text $image_path "$(winpath "$work/case/new.bin")" &&
    close_wizard
  expect_not_in sim.log "command: reboot"
fi
finish_case

begin "backup: each step ticked off, Finish, the file equals the flash"
settings 2 0
if start_sim --image "$sample"; then
  flash_of "$sample" "$work/case/expected-flash.bin"
  open_wizard &&
    drive click $save_copy file "$(winpath "$work/case/wizard-copy")" shown $save_done shown $finish \
      click $finish shown $save_copy enabled $next text $status1 "" &&
    close_wizard
  # The wizard adds ".bin" to a name without it.
  expect_file_is "$work/case/wizard-copy.bin" "$work/case/expected-flash.bin"
fi
finish_case

begin "Cancel in the middle of a backup: page 1 at once, no box, the port free for a connect"
settings 2 0
# Cancel once the dump runs ("1%" shown), not while its command is still being echoed: a command cut in half
# would stay in the receiver's line and spoil the next one, which is the receiver's state, not the port's. The
# receiver goes back to its commands after 300 ms without a byte from the PC.
if start_sim --image "$sample" --pace 115200 --data-timeout 300; then
  open_wizard &&
    drive click $save_copy file "$(winpath "$work/case/slow.bin")" shown $dump_progress \
      text-has $dump_percent "1%" click $cancel \
      shown $save_copy hidden $dump_progress enabled $next text $status2 "" no-box &&
    sleep 1 && connect && close_wizard
  expect_not_in sim.log "command: reboot"
  [ -s "$work/case/slow.bin" ] && fail "slow.bin was half-written"
fi
finish_case

# The remembered language lives in the prefix's HKEY_CURRENT_USER: each language case starts without one and
# leaves none behind for the cases after it.
forget_language() { wine reg delete 'HKCU\Software\Torvel' /f >/dev/null 2>&1 || true; }

begin "language: the system menu switches every page, the backup dialog, the about box and boxes, both ways"
forget_language
settings 2 0
if start_sim --image "$sample"; then
  open_wizard &&
    drive text $next "التالى" text $save_copy "حفظ نسخه" syscommand $lang_english \
      text $next "Next" text $back "Back" text $cancel "Cancel" text $save_copy "Save copy" \
      syscommand $about box About "*" &&
    connect &&
    drive text $update_all "Update all available" text $image_button "File" \
      click $update_all click $next box Torvel "Please Select chunk to Upgrade." \
      syscommand $lang_seed text $update_all "تحديث كل المتوفر" text $image_button "ملف" text $next "التالى" \
      syscommand $lang_english text $update_all "Update all available" \
      click $back shown $save_copy type $port COM9 click $next text $status2 "Open Serial Port Failed" \
      syscommand $lang_seed text $status2 "Open Serail Port Failed" text $save_copy "حفظ نسخه" \
      syscommand $about box "عن البرنامج" "*" &&
    close_wizard
fi
forget_language
finish_case

begin "language: the backup dialog in English; the choice survives a restart; --lang overrides it for one run"
forget_language
settings 2 0
if start_sim --image "$sample"; then
  open_wizard && drive syscommand $lang_english text $next "Next" && close_wizard
  [ "$(wine reg query 'HKCU\Software\Torvel' /v Language 2>/dev/null | tr -d '\r' | awk '/Language/ {print $3}')" = en ] ||
    fail "the choice is not in HKCU\\Software\\Torvel"
  open_wizard &&
    drive text $next "Next" text $save_copy "Save copy" \
      click $save_copy file "$(winpath "$work/case/english-copy")" shown $save_done shown $finish \
      text $open_port_label "Opening the serial port" text $test_port_label "Testing the serial port" \
      text $finish "Done" click $finish shown $save_copy &&
    close_wizard
  wizard --lang ar
  drive wizard text $next "التالى" text $save_copy "حفظ نسخه" && close_wizard
  wizard --lang=en
  drive wizard text $next "Next" && close_wizard
fi
forget_language
finish_case

# ---- page 2's checks: one table, the rows differ only in data --------------------------------------------

save_copy_first=1050 verify_after=1051 changed_only=1052

# nothing_after_query: the receiver heard no command after the connect's information query.
nothing_after_query() {
  awk '/command: version -r/ { seen = 1; next } seen && /command: / { found = 1 } END { exit !found }' \
    "$work/case/sim.log" && fail "a command was sent after the information query"
}

# checks_case NAME BOXES TARGET SIM_FAULT LINE1 AFTER: a whole-image update of the damaged receiver with the
# sample, the BOXES ticked. TARGET answers the copy's save dialog ("-": none asked, "cancel": cancelled).
# LINE1: page 3's first line at the end ("" when page 2 stays). AFTER, what the receiver must show:
#   verified   one chunk crossed, the copy equals the old flash, rebooted
#   mismatch   the whole image crossed, no reboot, Back leads to page 2
#   nothing    no command after the information query
checks_case() {
  local name=$1 boxes=$2 target=$3 fault=$4 line1=$5 after=$6 box
  begin "page 2's checks: $name"
  settings 2 0
  # shellcheck disable=SC2086  # the fault's option and value are two words
  if start_sim --marker 2.1 --image "$damaged" $fault; then
    cp "$sample" "$work/case/new.bin"
    flash_of "$damaged" "$work/case/old-flash.bin"
    open_wizard && connect &&
      drive unchecked $save_copy_first unchecked $verify_after unchecked $changed_only enabled $changed_only \
        click $update_all disabled $changed_only click $update_all enabled $changed_only \
        click $image_button file "$(winpath "$work/case/new.bin")" || { finish_case; return; }
    for box in $boxes; do drive click "$box" checked "$box" || { finish_case; return; }; done
    drive click $next
    case $target in
      -) ;;
      cancel) drive file-cancel shown $update_all enabled $next enabled $back no-box ;;
      *) drive file "$(winpath "$work/case/$target")" ;;
    esac
    case $after in
      verified) drive text $download_status1 "$line1" text $download_status2 "$done_text" enabled $back ;;
      mismatch) drive text $download_status1 "$line1" text $download_status2 "" enabled $back disabled $next \
                  click $back shown $update_all enabled $next ;;
      nothing) [ -z "$line1" ] || drive box Warning "Can not open file!" text $download_status1 "$line1" enabled $back ;;
    esac
    close_wizard
    case $after in
      verified)
        # The damaged receiver's table equals the sample's: only its chunk without a checksum ("NCRC") counts
        # as changed.
        [ "$(grep -c 'command: transfer ' "$work/case/sim.log")" -eq 1 ] || fail "not exactly one chunk crossed"
        expect_not_in sim.log "command: transferraw"
        expect_in sim.log "command: reboot"
        expect_file_is "$work/case/$target" "$work/case/old-flash.bin" ;;
      mismatch)
        expect_in sim.log "command: transferraw"
        expect_not_in sim.log "command: reboot" ;;
      nothing)
        nothing_after_query ;;
    esac
  fi
  finish_case
}

checks_case "all three: one chunk crosses, the old flash kept, verified" \
  "$save_copy_first $verify_after $changed_only" old.bin "" "Verified." verified
checks_case "a wrong byte burnt: the mismatch, no reboot, Back" \
  "$verify_after" - "--fault-burn-wrong-byte-at 65792" "Verify failed: MAINCODE differs at 0x00010100" mismatch
# A copy that cannot be written is left to the Qt wizard's table: this save dialog refuses a folder that does
# not exist, and as root no folder here is read-only.
checks_case "a cancelled save dialog keeps page 2" \
  "$save_copy_first" cancel "" "" nothing

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
