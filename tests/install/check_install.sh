#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop finds
# there: the program, its manual page, its desktop entry, its icon in the
# theme's sizes and as a scalable picture, and its software-centre metadata,
# with the entry and the metadata passing their validators. Then runs the
# installed program as the user running the test (root, in CI), who may write
# its folder, and as a user who cannot: both times the report must land in
# that user's state folder and nothing in the program's folder.
#   check_install.sh <build folder> <application id>
set -euo pipefail
build=$1
id=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-install.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null || fail "$1 is not installed (package $2; scripts/install-deps.sh installs it)"
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need setpriv util-linux

cmake --install "$build" --prefix "$prefix" >/dev/null

program=$prefix/bin/velmora-mic-setup
entry=$prefix/share/applications/$id.desktop
metadata=$prefix/share/metainfo/$id.metainfo.xml
icons=$prefix/share/icons/hicolor

[ -x "$program" ] || fail "no program at $program"
[ -f "$entry" ] || fail "no desktop entry at $entry"
[ -f "$metadata" ] || fail "no metadata at $metadata"
[ -f "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
[ -f "$prefix/share/man/man1/velmora-mic-setup.1" ] || fail "no manual page"

# A PNG keeps its width and height as big-endian words at bytes 16 to 23.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }'
}
for size in 16 24 32 48 64 128 256; do
  icon=$icons/${size}x${size}/apps/$id.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "$icon is $(png_size "$icon")"
done

# The entry starts the installed program and names the installed icon; the
# metadata launches the entry.
grep -qx "Exec=$(basename "$program")" "$entry" || fail "the entry does not start the program"
grep -qx "Icon=$id" "$entry" || fail "the entry does not name the icon $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metadata" ||
  fail "the metadata does not launch $id.desktop"

desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
appstreamcli validate --no-net "$metadata" || fail "appstreamcli refused $metadata"

# The installed program, run by the test's user and by an ordinary user, with a
# folder it may not write. The card's mixer cannot describe its speakers: discovery
# writes what it found, tells so (on standard error) and the program ends.
cat >"$work/card.json" <<'CARD'
{
  "mixers": [ { "destinations": [ { "componentType": "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS",
                                    "name": "Speakers" } ] } ],
  "faults": [ { "call": "mixerGetLineInfoA", "destination": 0, "result": 1 } ]
}
CARD
bin_before=$(ls -A "$prefix/bin")
XDG_STATE_HOME="$work/own-state" QT_QPA_PLATFORM=offscreen VELMORA_MESSAGEBOX=stderr \
  VELMORA_AUDIO="virtual:$work/card.json" "$program" 2>"$work/stderr" ||
  fail "the installed program failed: $(cat "$work/stderr")"
[ "$(ls -A "$prefix/bin")" = "$bin_before" ] ||
  fail "the installed program wrote into its folder: $(ls -A "$prefix/bin" | tr '\n' ' ')"
grep -q "Number of destination lines: 1" "$work/own-state/velmora-mic-setup/mixerinfo.txt" ||
  fail "no report in the state folder of $(id -un)"

chmod 755 "$work"
chmod a-w "$prefix/bin"
"$(dirname "$0")/as_ordinary_user.sh" "$work/home" XDG_STATE_HOME="$work/home/state" \
  QT_QPA_PLATFORM=offscreen VELMORA_MESSAGEBOX=stderr VELMORA_AUDIO="virtual:$work/card.json" \
  "$program" 2>"$work/stderr" || fail "the installed program failed: $(cat "$work/stderr")"
grep -q "Please click OK to quit." "$work/stderr" || fail "no discovery failure: $(cat "$work/stderr")"
[ ! -e "$prefix/bin/mixerinfo.txt" ] || fail "the report went into the read-only program folder"
report=$work/home/state/velmora-mic-setup/mixerinfo.txt
[ -s "$report" ] || fail "no report at $report"
grep -q "Number of destination lines: 1" "$report" || fail "the report does not describe the card's mixer"

echo "installed and valid: program, manual page, desktop entry, icons, metadata; report in the state folder"
