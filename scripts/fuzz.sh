#!/usr/bin/env bash
# Builds the card-file fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own build folder and runs it for a
# bounded time over the seed cards of tests/fuzz/corpus.
#   VELMORA_FUZZ_SECONDS  how long to fuzz (default 60)
#   VELMORA_FUZZ_DIR      build folder (default: build-fuzz)
# A crash stops the run with a non-zero status; the input that caused it is
# left in <build folder>/artifacts/ (add it to the corpus once mended).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_FUZZ_DIR:-$root/build-fuzz}
seconds=${VELMORA_FUZZ_SECONDS:-60}

"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target card_fuzz -j"$(nproc)"

# New inputs the run finds go to a scratch folder; the committed seeds stay
# as they are.
work="$build/corpus"
mkdir -p "$work" "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Standard error is closed for the card's own complaints about bad files;
# libFuzzer and the sanitizers still report on a copy of it.
"$build/tests/fuzz/card_fuzz" "$work" "$root/tests/fuzz/corpus" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/artifacts/"
