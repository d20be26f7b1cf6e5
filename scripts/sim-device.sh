# Sourced by the scripts that start torvel-sim in the background.
# sim_device OUT_FILE PID: the pseudo-terminal torvel-sim (process PID, its stdout in OUT_FILE) serves on,
# once it says so; fails after 5 s or as soon as the simulator has ended.
sim_device() {
  local out=$1 pid=$2 device="" _
  for _ in $(seq 50); do
    device=$(sed -n 's/^torvel-sim: serving on //p' "$out" 2>/dev/null)
    [ -n "$device" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$device" ] && echo "$device"
}
