#!/usr/bin/env bash
# Builds the Debian package in a clean copy of the tree (the files git knows,
# with their changes not yet committed), checks it with lintian, and prints
# the path of the .deb as its last line.
#   VELMORA_PACKAGE_DIR  where the copy and the package go (default: build-package)
#   DEB_BUILD_OPTIONS    as for every package build ("nocheck" skips the tests)
# On Debian 12 or later; run as root when the build's packages are missing:
# it installs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${VELMORA_PACKAGE_DIR:-$root/build-package}

version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$root/debian/changelog")
copy=$out/velmora-mic-setup-$version
rm -rf "$copy"
rm -f "$out"/velmora-mic-setup_*
mkdir -p "$copy"
# Only what git tracks or would track: no build folders, no editor leftovers.
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$root" --null -T - -cf - | tar -C "$copy" -xf -

# What the build needs is what debian/control says, no more: a packager's
# machine gets no sound server from this.
if ! command -v dpkg-checkbuilddeps >/dev/null || ! command -v lintian >/dev/null ||
  ! (cd "$copy" && dpkg-checkbuilddeps 2>/dev/null); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The package's build needs packages that are missing. Run this script as root (or with sudo)." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends dpkg-dev lintian >/dev/null
  apt-get -o DPkg::Lock::Timeout=600 build-dep -y -qq --no-install-recommends "$copy" >/dev/null
fi

# debhelper gives the build a home of its own; the compiler cache, where
# there is one, stays the user's, and its keys free of the copy's folder.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)} CCACHE_BASEDIR=$copy CCACHE_NOHASHDIR=1
fi
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc) terse}
(cd "$copy" && dpkg-buildpackage -us -uc -b)

changes=$(ls "$out"/velmora-mic-setup_"$version"_*.changes)
# Errors and warnings fail the build; informational tags are listed, and
# those the package keeps carry their reason in debian/*.lintian-overrides.
lintian --fail-on error,warning --info --display-info "$changes"

ls "$out"/velmora-mic-setup_"$version"_*.deb
