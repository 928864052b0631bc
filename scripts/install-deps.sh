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
  alsa-ucm-conf  # the Use Case Manager's card configurations, which the ALSA tests use
  pulseaudio pulseaudio-utils xvfb xauth
  pipewire pipewire-pulse wireplumber dbus-daemon ladspa-sdk
  qt6-svg-dev qt6-qpa-plugins fonts-dejavu-core x11-utils imagemagick
  desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
  qt6-wayland  # a Wayland desktop shows the window natively, not through XWayland
)
if [ "${1:-}" = bench ]; then
  # The benchmark tools, and the desktop's volume control as the peer.
  packages+=(libbenchmark-dev libx11-dev python3 python3-numpy pavucontrol)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}. Run this script as root (or with sudo)." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"

# Both sound servers are installed for the tests, which run private
# instances of them; neither may change which server a desktop's next login
# starts. Their packages enable their systemd user units for every user on
# install, so the units enabled by this install are disabled again, and
# those enabled before stay as they were.
units_dir=/etc/systemd/user
# "default.target.wants/pipewire.service", one a line.
enabled_links() {
  find "$units_dir" -mindepth 2 -maxdepth 2 -path '*.wants/*' -printf '%P\n' 2>/dev/null | sort
}
before=$(enabled_links)

export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

for link in $(comm -13 <(echo "$before") <(enabled_links)); do
  unit=${link#*/}
  echo "Leaving $unit as it was: the install does not start it at login"
  if ! grep -q "/$unit\$" <<<"$before" && command -v systemctl >/dev/null; then
    systemctl --global disable "$unit" >/dev/null 2>&1 || true
  fi
  rm -f "${units_dir:?}/$link"
done
