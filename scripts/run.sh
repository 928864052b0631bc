#!/usr/bin/env bash
# Installs what is missing, builds, and starts the utility on this desktop's
# sound system. Arguments go to the program ("/HD", "/DEBUG").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh"
exec "$build/velmora-mic-setup" "$@"
