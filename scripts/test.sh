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

ctest --test-dir "$build" --output-on-failure -j2 "$@" && exit 0

# The tests that play through a real sound server judge the sound in real
# time. On the private PipeWire, now and then a sound-judging test hears a
# gap of one graph cycle away from the buffers' joins: the test microphone
# itself has it. Recorded on its own for 30 s on a loaded two-core machine,
# it missed one cycle (10.5 ms of silence) in 3 runs of 7: its tone comes
# from a client process (sox through pw-cat) whose cycle the graph now and
# then runs without. And under the sanitizers, on a loaded machine, a server
# or ALSA's pulse plugin may now and then run dry. A failed test of those
# suites runs once more and must pass then; any other failure stands.
failed=$build/Testing/Temporary/LastTestsFailed.log
real_time='^[0-9]*:(pipewire\.|pulseaudio\.|AlsaPulseTest\.|AlsaBusyTest\.)'
if [ -s "$failed" ] && ! grep -qvE "$real_time" "$failed"; then
  echo "=== Once more: the failed tests on a real sound server ==="
  ctest --test-dir "$build" --output-on-failure --rerun-failed
else
  exit 1
fi
