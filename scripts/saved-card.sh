#!/usr/bin/env bash
# Runs the utility, or any ALSA program, on a saved card: the mixer state a
# user saved with `alsactl store` (or one of tests/alsa/cards), served by the
# test control plugin as ALSA's `default` card, whose PCM is the clocked
# test device (tests/alsa/busy_device_plugin.cpp): it plays into nothing and
# records a 440 Hz tone at the pace of hardware, so the program runs as it
# does on a real card. Nothing touches a real sound card.
#
#   scripts/saved-card.sh CARD.state [-o SAVED.state] [-c ID] [COMMAND ...]
#
#   -o SAVED.state  write the card's state there when the last program
#                   closes it (alsactl's form), to compare with CARD.state
#   -c ID           the card of a file that holds several (`state.ID`)
#   COMMAND         default: the utility (VELMORA_AUDIO=alsa); for example
#                   `amixer`, `amixer contents`, `alsamixer`
#
# Needs the build (scripts/build.sh); VELMORA_BUILD_DIR as there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
usage() { sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage
state=$(realpath "$1")
shift
save=""
card=""
while [ $# -gt 0 ]; do
  case "$1" in
    -o) save=$(realpath -m "$2"); shift 2 ;;
    -c) card=$2; shift 2 ;;
    -h|--help) usage ;;
    *) break ;;
  esac
done
[ -f "$state" ] || { echo "no such file: $state" >&2; exit 2; }
config="$build/tests/alsa/asound.conf"
[ -f "$config" ] || { echo "build first: scripts/build.sh (no $config)" >&2; exit 2; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
quote() { printf '"%s"' "${1//\"/\\\"}"; }
cat > "$folder/asound.conf" <<CONF
<$(realpath "$config")>
ctl.!default { type velmora_test state $(quote "$state") save $(quote "$save") card $(quote "$card") }
pcm.!default { type velmora_busy }
CONF
export ALSA_CONFIG_PATH="$folder/asound.conf"
# The Use Case Manager reads Debian's configurations over the test card, as
# in the tests, so a card that has one is prepared through it.
export ALSA_CONFIG_UCM2="$build/tests/alsa/ucm2"
[ $# -gt 0 ] || set -- env VELMORA_AUDIO=alsa "$build/velmora-mic-setup"
# The program gets the signals that end this script, so that it closes the
# card (and the state is saved) before the configuration goes away.
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
status=0
wait "$child" || status=$?
if kill -0 "$child" 2>/dev/null; then wait "$child" || status=$?; fi
exit "$status"
