#!/usr/bin/env bash
# Splices and gaps at the speakers when the whole program is stopped during
# its loopback: the stall cases of the tests (tests/pulse/stall_test.cpp)
# with stops of every length a loaded desktop brings, on a private PulseAudio
# daemon and a private PipeWire, through the program's server back end and
# through ALSA's pulse plugins. A 440 Hz microphone, the speakers' monitor
# recorded; a splice is a break in the tone's own recurrence. Prints a table
# of splices / longest quiet stretch (ms) per case.
#
#   bench/stall_table.sh [build folder, default build] [program to measure]
#
# The build folder holds the tests (scripts/build.sh builds them); the
# program defaults to that build's own, and may be any other build of it,
# an older one for a before-and-after table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build}
tests=$build/tests/pulse/pulse_server_tests
[ -x "$tests" ] || { echo "stall_table: no tests at $tests" >&2; exit 1; }
if [ -n "${2:-}" ]; then export VELMORA_STALL_PROGRAM=$2; fi

# shellcheck source=scripts/private-servers.sh
. "$root/scripts/private-servers.sh"
out=$(mktemp /tmp/velmora-stall-table.XXXXXX)
cleanup() {
  stop_private_servers
  rm -f "$out"
}
trap cleanup EXIT
start_private_servers
export QT_QPA_PLATFORM=offscreen

# name, stops, how many, how far apart (ms): about 20 s each.
patterns=(
  "none|0|9|2000"
  "20 ms|20|9|2000"
  "40 ms|40|9|2000"
  "55–60 ms|55-60|9|2000"
  "90–100 ms|90-100|9|2000"
  "80–150 ms (uneven), every 1.6 s|80-150|11|1600"
)
echo "| stop | daemon, server | daemon, ALSA plugins | PipeWire, server | PipeWire, ALSA plugins |"
echo "|---|---|---|---|---|"
for pattern in "${patterns[@]}"; do
  IFS='|' read -r name stops count every <<<"$pattern"
  row="| $name |"
  for server in pulseaudio pipewire; do
    for path in Server AlsaPlugins; do
      VELMORA_TEST_SERVER=$server VELMORA_STALL_STOPS=$stops VELMORA_STALL_COUNT=$count \
        VELMORA_STALL_EVERY_MS=$every "$tests" \
        --gtest_filter="Stops/StallTest.*/${path}20ms" >"$out" 2>&1 || true
      # "… Server20ms: 3 splices in 9 stops of 55-60 ms, longest quiet 41.2 ms (…)[; the
      # server's graph missed 2 cycles]"
      figures=$(grep -m1 '^\[ FIGURES  \]' "$out" || true)
      cell=$(sed -n 's/.*: \([0-9]*\) splices in .*longest quiet \([0-9.e+-]*\) ms.*/\1 \2/p' \
        <<<"$figures" | awk '{ printf "%s / %.1f ms", $1, $2 }')
      missed=$(sed -n 's/.*graph missed \([0-9]*\) cycles.*/\1/p' <<<"$figures")
      [ -n "$cell" ] || cell="no figures"
      [ -z "$missed" ] || cell="$cell (graph missed $missed)"
      row="$row $cell |"
    done
  done
  echo "$row"
done
