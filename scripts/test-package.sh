#!/usr/bin/env bash
# Checks a Torvel .deb as a user meets it: installs it with apt, works with the installed programs from a
# scratch folder (torvel-cli --version, a sample image written by torvel-sim, inspect, unpack, pack and diff,
# and a whole compressed update against the installed torvel-sim, which starts the private encoder), checks the
# manual pages, the desktop entry and the metainfo, and removes the package again, however the script ends.
#   scripts/test-package.sh DEB     (as root or with sudo; the .deb from scripts/package.sh)
set -euo pipefail
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: scripts/test-package.sh DEB" >&2; exit 2; }
deb=$(realpath "$1")
cd "$(dirname "$0")/.."
source scripts/sim-device.sh
scripts/install-deps.sh --package

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
version=$(dpkg-deb --field "$deb" Version)
work=$(mktemp -d)
sim_pid=""
finish() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  $sudo apt-get remove --purge -y -qq torvel >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "test-package.sh: $*" >&2; exit 1; }
step() { printf '== %s\n' "$*"; }

step "apt installs $deb"
$sudo apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
cd "$work"
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin  # the installed programs, nothing else

step "versions"
[ "$(torvel-cli --version)" = "torvel-cli $version" ] || fail "torvel-cli --version: $(torvel-cli --version)"
[ "$(torvel-sim --version)" = "torvel-sim $version" ] || fail "torvel-sim --version: $(torvel-sim --version)"
[ -x /usr/lib/torvel/torvel ] || fail "the wizard is not installed"
[ "$(readlink -f /usr/lib/torvel/lzma)" = "$(readlink -f "$(command -v lzma_alone)")" ] ||
  fail "/usr/lib/torvel/lzma is not the encoder"

step "a sample image, inspected"
torvel-sim --write-sample sample.bin
torvel-cli inspect sample.bin
torvel-cli inspect --json sample.bin >inspect.json
grep -q '"sound": true' inspect.json || fail "inspect --json: $(cat inspect.json)"

step "the sample image taken apart, built again and compared"
torvel-cli unpack sample.bin parts
torvel-cli pack parts packed.bin
torvel-cli diff sample.bin packed.bin || fail "diff: the packed image differs from the sample"

step "a whole compressed update against the installed virtual receiver"
torvel-sim --image sample.bin --quiet >sim.out 2>sim.err &
sim_pid=$!
device=$(sim_device sim.out "$sim_pid") || true
[ -n "$device" ] || fail "torvel-sim did not start: $(cat sim.err)"
printf '[TRANSFER_FORMAT2]:1\n[Include_Boot]:1\n[Zip]:1\n[Chunk_Masked]:\n' >setting.txt
torvel-cli --port "$device" flash sample.bin

step "manual pages, desktop entry, metainfo, icons"
# Made from --help: each page holds its program's option texts.
for program in torvel torvel-cli torvel-sim; do
  page=/usr/share/man/man1/$program.1.gz
  zcat "$page" | grep -q "print the version and exit" || fail "$page is not made from $program --help"
done
zcat /usr/share/man/man1/torvel-cli.1.gz | grep -q "one JSON document on stdout" || fail "torvel-cli.1 lacks --json"
zcat /usr/share/man/man1/torvel-cli.1.gz | grep -q "unpack IMAGE DIR" || fail "torvel-cli.1 lacks the chunk tools"
for section in SETTINGS '"EXIT STATUS"' EXAMPLES; do
  zcat /usr/share/man/man1/torvel-cli.1.gz | grep -qx "\.SH $section" || fail "torvel-cli.1 lacks the section $section"
done
# The wizard answers --version and --help without a display, and says in one line that it needs one.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM torvel --version)" = "$(torvel-cli --version | sed 's/^torvel-cli/torvel/')" ] ||
  fail "torvel --version without a display"
if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM torvel 2>wizard.err; then fail "torvel ran without a display"; fi
grep -q "torvel-cli needs no display" wizard.err || fail "torvel without a display: $(cat wizard.err)"
desktop-file-validate /usr/share/applications/org.torvel.Torvel.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.torvel.Torvel.metainfo.xml
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [ -f "/usr/share/icons/hicolor/$size/apps/torvel.png" ] || fail "no $size icon"
done

step "apt removes it"
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
$sudo apt-get remove --purge -y -qq torvel >/dev/null
[ ! -e /usr/bin/torvel-cli ] && [ ! -e /usr/lib/torvel ] || fail "files left behind after removal"
echo "test-package.sh: $deb installed, worked and removed"
