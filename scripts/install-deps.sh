#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the utility.
# Run as root on Debian 12 or later; does nothing when all are present.
#   scripts/install-deps.sh         what the build and the tests need
#   scripts/install-deps.sh bench   that, and what the benchmarks need
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev nlohmann-json3-dev libpulse-dev libgtest-dev libgmock-dev
  libasound2-dev libasound2-plugins alsa-utils
  pulseaudio pulseaudio-utils xvfb xauth sox
  qt6-svg-dev qt6-qpa-plugins fonts-dejavu-core x11-utils imagemagick
  desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
)
if [ "${1:-}" = bench ]; then
  # The benchmark tools, and the desktop's volume control as the peer.
  packages+=(libbenchmark-dev libx11-dev python3 python3-numpy pavucontrol)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# A PipeWire desktop already has a sound server; the PulseAudio daemon (for
# the private test server) would compete with it for the session at the
# next login, so it is left out there.
pipewire=false
installed pipewire-pulse && pipewire=true

missing=()
for package in "${packages[@]}"; do
  [ "$package" = pulseaudio ] && $pipewire && continue
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}. Run this script as root (or with sudo)." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
