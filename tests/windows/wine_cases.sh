# Sourced by the Wine tests (wine_cli_test.sh, wine_wizard_test.sh) after they have set sim (torvel-sim) and
# cli_exe (torvel-cli.exe): a work folder, the receiver on a pseudo-terminal linked as COM5, case helpers
# that count passes and failures, and the sample images.
# shellcheck shell=bash

work=$(mktemp -d "${TMPDIR:-/tmp}/torvel-wine.XXXXXX")
sim_pid=""
cleanup() {
  stop_sim
  rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com12"
  rm -rf "$work"
}
trap cleanup EXIT

line=(--port COM5 --parity none)
passed=0
failed=0
current=""
case_failed=0

# ---- helpers ---------------------------------------------------------------------------------------------

# The Windows name of a file under the work folder: Wine maps the Unix root to drive Z:.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

fail() {
  echo "  FAIL [$current] $*"
  case_failed=1
}

begin() {
  current=$1
  case_failed=0
  rm -rf "$work/case" && mkdir -p "$work/case"
  echo "--- $current"
}

end() {
  stop_sim
  if [ "$case_failed" -eq 0 ]; then
    passed=$((passed + 1))
    echo "  ok"
  else
    failed=$((failed + 1))
    for f in out err; do
      [ -f "$work/case/$f" ] && { echo "  last torvel-cli std$f:"; sed 's/^/    /' "$work/case/$f"; }
    done
    [ -f "$work/case/sim.log" ] && { echo "  receiver log:"; tail -n 30 "$work/case/sim.log" | sed 's/^/    /'; }
  fi
}

# start_sim ARGS...: the receiver on a new pseudo-terminal, linked as COM5; waits until it serves.
start_sim() {
  stop_sim
  "$sim" --link "$WINEPREFIX/dosdevices/com5" "$@" >"$work/case/sim.out" 2>"$work/case/sim.log" &
  sim_pid=$!
  local i
  for i in $(seq 100); do
    grep -q '^torvel-sim: serving on ' "$work/case/sim.out" 2>/dev/null && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "torvel-sim did not start: $(cat "$work/case/sim.log")"
  return 1
}

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=""
  fi
}

sim_device() { sed -n 's/^torvel-sim: serving on //p' "$work/case/sim.out"; }

# settings FORMAT INCLUDE_BOOT: the case's setting.txt.
settings() {
  printf '[TRANSFER_FORMAT2]:%s\n[Include_Boot]:%s\n[Zip]:0\n[Chunk_Masked]:' "$1" "$2" >"$work/case/setting.txt"
}

# cli SPEEDUP ARGS...: torvel-cli.exe in the case folder; sets $status, and out/err without Windows line ends.
# cli_from EXE SPEEDUP ARGS...: the same with a copy of the program elsewhere.
cli() { cli_from "$cli_exe" "$@"; }
cli_from() {
  local exe=$1 speedup=$2
  shift 2
  (cd "$work/case" && TORVEL_TIME_SPEEDUP=$speedup timeout 300 wine "$exe" "$@" \
     >"$work/case/out.raw" 2>"$work/case/err.raw" </dev/null)
  status=$?
  tr -d '\r' <"$work/case/out.raw" >"$work/case/out"
  tr -d '\r' <"$work/case/err.raw" >"$work/case/err"
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }

# contains FILE TEXT: TEXT, which may span lines, is part of FILE.
contains() {
  local whole
  whole=$(cat "$1"; echo x)  # the x keeps trailing line ends
  [[ "${whole%x}" == *"$2"* ]]
}

# expect_in out|err|sim.log TEXT / expect_not_in ...: the case's file holds TEXT, or does not.
expect_in() { contains "$work/case/$1" "$2" || fail "$1 lacks: $2"; }
expect_not_in() { ! contains "$work/case/$1" "$2" || fail "$1 holds: $2"; }
expect_empty() { [ ! -s "$work/case/$1" ] || fail "$1 is not empty"; }

expect_file_is() {
  cmp -s "$1" "$2" || fail "$(basename "$1") differs from $(basename "$2")"
}

# The flash as a backup gives it: FILE padded with erased bytes (0xFF) to the 2 MiB flash.
flash_of() {
  local size
  size=$(stat -c %s "$1")
  { cat "$1"; head -c $((0x200000 - size)) /dev/zero | tr '\0' '\377'; } >"$2"
}

# backup_equals FILE: saves the receiver's flash through torvel-cli.exe and compares it with FILE's flash.
backup_equals() {
  flash_of "$1" "$work/case/expected-flash.bin"
  cli 5 "${line[@]}" --settings setting.txt backup "$(winpath "$work/case/copy.bin")"
  expect_status 0
  expect_in out "Backup complete"
  expect_file_is "$work/case/copy.bin" "$work/case/expected-flash.bin"
  expect_empty err
}

# ---- fixtures --------------------------------------------------------------------------------------------

sample=$work/sample.bin
"$sim" --write-sample "$sample" || { echo "torvel-sim --write-sample failed" >&2; exit 1; }
# The same image with one payload byte of its main chunk (at 0x10000, header 128 bytes) changed: a receiver
# loaded with it shows the same chunk table, so only a written flash makes a backup equal the sample again.
damaged=$work/damaged.bin
cp "$sample" "$damaged"
printf '\125' | dd of="$damaged" bs=1 seek=$((0x10200)) conv=notrunc status=none
cmp -s "$sample" "$damaged" && printf '\252' | dd of="$damaged" bs=1 seek=$((0x10200)) conv=notrunc status=none

