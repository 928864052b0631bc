#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and window
# tests on the virtual sound card, and the integration tests against a
# private PulseAudio server started for the run and stopped afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh"

if [ -x "$root/scripts/private-pulse.sh" ]; then
  eval "$("$root/scripts/private-pulse.sh" start)"
  trap '"$root/scripts/private-pulse.sh" stop' EXIT
fi

ctest --test-dir "$build" --output-on-failure -j2
