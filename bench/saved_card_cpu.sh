#!/usr/bin/env bash
# The program's CPU on the bare-ALSA back end, on saved cards: the loopback
# test with both meters (what the program runs once its window is up), on
# each card's mixer served by the test control plugin, with the tests'
# clocked PCM (velmora_busy: 48 kHz, a tone recorded) as its device, so the
# program runs at the pace of hardware. What differs between the cards is
# the mixer's cost: the meter reads of every tick, on the card's layout.
#
#   bench/saved_card_cpu.sh [SECONDS] [CARD.state ...]
#
# Default: 30 s on each, tests/alsa/cards/chromebook-rt5650.state and
# usb-microphone.state, three rounds in turn. CPU is the process's user and
# system time from /proc/<pid>/stat over the run, after 3 s to settle, in
# percent of one core. Needs the build (scripts/build.sh; VELMORA_BUILD_DIR
# as there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
cards=("$@")
[ ${#cards[@]} -gt 0 ] || cards=("$root/tests/alsa/cards/chromebook-rt5650.state"
                                 "$root/tests/alsa/cards/usb-microphone.state")
ticks=$(getconf CLK_TCK)
build=${VELMORA_BUILD_DIR:-$root/build}
config="$build/tests/alsa/asound.conf"
[ -f "$config" ] || { echo "build first: scripts/build.sh (no $config)" >&2; exit 2; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# utime + stime of process `pid`, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

measure() {
  local card
  card=$(realpath "$1")
  cat > "$folder/asound.conf" <<CONF
<$(realpath "$config")>
ctl.!default { type velmora_test state "$card" }
pcm.!default { type velmora_busy }
CONF
  ALSA_CONFIG_PATH="$folder/asound.conf" VELMORA_AUDIO=alsa QT_QPA_PLATFORM=offscreen \
    "$build/velmora-mic-setup" >/dev/null 2>&1 &
  local program=$!
  sleep 3
  local before after
  before=$(cpu_ticks "$program")
  sleep "$seconds"
  after=$(cpu_ticks "$program")
  kill -TERM "$program"
  wait "$program" 2>/dev/null || true
  awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

printf '| round |'
for card in "${cards[@]}"; do printf ' %s |' "$(basename "$card" .state)"; done
printf '\n|---|'
for _ in "${cards[@]}"; do printf -- '---|'; done
printf '\n'
for round in 1 2 3; do
  printf '| %d |' "$round"
  for card in "${cards[@]}"; do printf ' %s %% |' "$(measure "$card")"; done
  printf '\n'
done
