#!/usr/bin/env bash
# Builds the utility and its whole test suite with ThreadSanitizer and runs
# every test (the private PulseAudio server included, as scripts/test.sh
# does). Any data race or lock-order problem fails the run. Qt and glib are
# not built with the sanitizer: the few reports from inside them are
# suppressed by scripts/tsan-suppressions.txt, never reports in our code.
#   VELMORA_BUILD_DIR   build folder (default: build-tsan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

export TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
VELMORA_BUILD_DIR=${VELMORA_BUILD_DIR:-$root/build-tsan} \
  VELMORA_CMAKE_ARGS="-DVELMORA_SANITIZE_THREAD=ON" \
  "$root/scripts/test.sh"
