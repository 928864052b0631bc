#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and window
# tests on the virtual sound card, and the server suites twice, against a
# private PulseAudio daemon and against a private PipeWire (pipewire-pulse),
# each started for the run and stopped afterwards, and the loopback against a
# third, a PipeWire whose graph runs 4096-sample cycles.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh"

# shellcheck source=scripts/private-servers.sh
. "$root/scripts/private-servers.sh"
trap stop_private_servers EXIT
start_private_servers
start_long_cycle_pipewire
# The other suites that need a sound server (ALSA's pulse plugins, the
# program's default back-end choice) take the PulseAudio daemon.
export PULSE_SERVER=$VELMORA_PULSEAUDIO_SERVER

ctest --test-dir "$build" --output-on-failure -j2 "$@"
