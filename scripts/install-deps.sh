#!/usr/bin/env bash
# Installs what Torvel needs to build, test and run on Debian 12. Safe to run again: it only asks apt for
# packages that are not installed yet, and refreshes the package lists only when something is missing.
#   install-deps.sh            build + tests (core, wizard, command line, simulator, encoder)
#   install-deps.sh --windows  also the mingw-w64 cross compiler and Wine for the Windows build
#   install-deps.sh --fuzz     also clang and its fuzzing runtime
#   install-deps.sh --gui      also a virtual display and fonts, to look at the wizard
#   install-deps.sh --package  also what the .deb is made and checked with (scripts/package.sh, test-package.sh)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev
  qt6-tools-dev qt6-l10n-tools
  libcli11-dev nlohmann-json3-dev
  help2man
  lzma-alone liblzma-dev
)
for arg in "$@"; do
  case "$arg" in
    --windows) packages+=(g++-mingw-w64-x86-64 wine64 wine zip xvfb xauth imagemagick fonts-dejavu-core fonts-wqy-zenhei) ;;
    --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    --package) packages+=(dpkg-dev file desktop-file-utils appstream) ;;
    --gui) packages+=(xvfb xauth x11-apps imagemagick fonts-noto-core fonts-wqy-zenhei tmux) ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
