#!/usr/bin/env bash
# Builds the utility and the test suites in which threads of the system run
# (the back ends with their threads, the wave routines and the window's tick
# on the virtual card's thread, the program itself) with ThreadSanitizer,
# and runs them (the private sound server included, as scripts/test.sh
# does). The mixer routines' and the installation's suites run no thread of
# ours and are left out. Any data race or lock-order problem fails the run.
# Qt and glib are not built with the sanitizer: the few reports from inside
# them are suppressed by scripts/tsan-suppressions.txt, never reports in our
# code.
#   scripts/tsan.sh               build and run
#   scripts/tsan.sh --build-only  build only (CI times the two apart)
#   VELMORA_BUILD_DIR   build folder (default: build-tsan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

export VELMORA_BUILD_DIR=${VELMORA_BUILD_DIR:-$root/build-tsan}
export VELMORA_CMAKE_ARGS="-DVELMORA_SANITIZE_THREAD=ON -DVELMORA_SKIP_TEST_DIRS=mixer;install"
if [ "${1:-}" = --build-only ]; then
  "$root/scripts/install-deps.sh"
  exec "$root/scripts/build.sh"
fi
export TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# The server suites run against the PulseAudio daemon only: the back end's
# threads and locks are the same whichever server answers, and the PipeWire
# run would double the slowest suites for no new interleaving.
"$root/scripts/test.sh" -E '^pipewire\.'
