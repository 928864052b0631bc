#!/usr/bin/env bash
# Installs the Debian package as a user would (apt-get install ./<deb>),
# checks what it put on the machine, runs the installed program as an
# ordinary user on the built-in virtual sound card, offscreen, and removes the
# package again.
#   check_package.sh <the .deb>
# Run as root, on a machine where the package is not installed.
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
package=velmora-mic-setup
id=com.velmora.MicSetup

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "installing a package needs root"
! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
  fail "$package is installed already; remove it first (apt-get purge $package)"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-package.XXXXXX")
chmod 755 "$work"
program_pid=''
cleanup() {
  [ -z "$program_pid" ] || kill -KILL "$program_pid" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null

# The files a desktop and its software centre look for, where Debian puts them.
files=$(dpkg -L "$package")
for path in /usr/bin/velmora-mic-setup /usr/share/applications/$id.desktop \
  /usr/share/metainfo/$id.metainfo.xml /usr/share/icons/hicolor/scalable/apps/$id.svg \
  /usr/share/man/man1/velmora-mic-setup.1.gz /usr/share/doc/$package/copyright; do
  grep -qx "$path" <<<"$files" || fail "the package does not install $path"
done
for size in 16 24 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" <<<"$files" ||
    fail "the package does not install the ${size}x${size} icon"
done
desktop-file-validate /usr/share/applications/$id.desktop || fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net /usr/share/metainfo/$id.metainfo.xml || fail "appstreamcli refused the metadata"

# An ordinary start on the virtual card: the report goes to the user's state
# folder (no XDG_STATE_HOME, so ~/.local/state), the loopback test runs, and a
# termination request closes the window as its close box does.
home=$work/home
report=$home/.local/state/velmora-mic-setup/mixerinfo.txt
# A session's runtime folder, as a desktop login gives one.
mkdir -p -m 700 "$home/runtime"
"$here/../install/as_ordinary_user.sh" "$home" XDG_RUNTIME_DIR="$home/runtime" \
  QT_QPA_PLATFORM=offscreen VELMORA_MESSAGEBOX=stderr VELMORA_AUDIO=virtual \
  /usr/bin/velmora-mic-setup 2>"$work/stderr" &
program_pid=$!
# The report is written while the window loads, after the program has set up
# its handling of termination requests.
for _ in $(seq 600); do
  [ -s "$report" ] && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$report" ] || fail "no report at $report: $(cat "$work/stderr")"
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=''
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/stderr")"
[ ! -s "$work/stderr" ] || fail "the program showed a message: $(cat "$work/stderr")"
grep -q "Number of destination lines: 2" "$report" || fail "the report does not describe the virtual card"
[ "$(stat -c %u "$report")" != 0 ] || fail "the report belongs to root"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null
[ ! -e /usr/bin/velmora-mic-setup ] || fail "the program is still there after the package's removal"
echo "package installed, valid, run by an ordinary user (report in its state folder) and removed"
