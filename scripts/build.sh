#!/usr/bin/env bash
# Configures and builds the utility and its tests. Arguments go to
# "cmake --build" (e.g. "--target velmora-mic-setup" builds the program only).
#   VELMORA_BUILD_DIR   build folder (default: build)
#   VELMORA_CMAKE_ARGS  extra CMake arguments (e.g. -DVELMORA_SANITIZE=ON)
# Warnings are errors here (VELMORA_WERROR), as in CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
# Compiler cache hits across clones in different folders.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DVELMORA_WERROR=ON ${VELMORA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
