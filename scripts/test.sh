#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and window
# tests on the virtual sound card, and the server suites twice, against a
# private PulseAudio daemon and against a private PipeWire (pipewire-pulse),
# each started for the run and stopped afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh"

# The server suites find each server by these and set PULSE_SERVER themselves.
unset PULSE_SERVER VELMORA_PULSE_DIR VELMORA_PIPEWIRE_DIR
pulse_dir='' pipewire_dir=''
stop_servers() {
  [ -z "$pulse_dir" ] || VELMORA_PULSE_DIR=$pulse_dir "$root/scripts/private-pulse.sh" stop || true
  [ -z "$pipewire_dir" ] ||
    VELMORA_PIPEWIRE_DIR=$pipewire_dir "$root/scripts/private-pipewire.sh" stop || true
}
trap stop_servers EXIT

setting=$("$root/scripts/private-pulse.sh" start)
pulse_dir=$(eval "$setting" && echo "$VELMORA_PULSE_DIR")
VELMORA_PULSEAUDIO_SERVER=$(eval "$setting" && echo "$PULSE_SERVER")
setting=$("$root/scripts/private-pipewire.sh" start)
pipewire_dir=$(eval "$setting" && echo "$VELMORA_PIPEWIRE_DIR")
VELMORA_PIPEWIRE_SERVER=$(eval "$setting" && echo "$PULSE_SERVER")
export VELMORA_PULSEAUDIO_SERVER VELMORA_PIPEWIRE_SERVER
# The other suites that need a sound server (ALSA's pulse plugins, the
# program's default back-end choice) take the PulseAudio daemon.
export PULSE_SERVER=$VELMORA_PULSEAUDIO_SERVER

ctest --test-dir "$build" --output-on-failure -j2 "$@"
