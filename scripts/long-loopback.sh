#!/usr/bin/env bash
# The long run: the program's default loopback test, with both level meters
# running, for a long time on a private PulseAudio server, under valgrind's
# memcheck. It checks that
#   - nothing leaks (no definitely or indirectly lost blocks, no memory
#     errors) when the program ends,
#   - neither memory (VmRSS) nor open file descriptors grow while it runs,
#   - no buffer is lost or played twice: the microphone carries a tone that
#     sweeps slowly upwards, so that every moment of it has its own pitch;
#     the speakers' monitor is recorded, and the pitch heard must run on
#     with the time heard (pauses in the sound, when the playback ran dry,
#     shift it back by their own length; a lost 8192-byte buffer would shift
#     it forward by 0.37 s, a repeated one back by as much).
#
#   scripts/long-loopback.sh [minutes]     (default 10, at least 3; needs a built
#                                           build/velmora-mic-setup)
# Prints a summary and leaves everything in a folder it names; exit status
# 0 when every check passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
program=${VELMORA_PROGRAM:-$root/build/velmora-mic-setup}
[ -x "$program" ] || { echo "build the program first ($program)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

out=$(mktemp -d "${TMPDIR:-/tmp}/velmora-long-run.XXXXXX")
echo "long run of $minutes minute(s); files in $out"

eval "$("$root/scripts/private-pulse.sh" start)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$root/scripts/private-pulse.sh" stop
}
trap cleanup EXIT

# The microphone: our sweep instead of the server's steady sine.
sine=$(pactl list short modules | awk -F'\t' '$2 == "module-sine" { print $1 }')
pactl unload-module "$sine"
python3 "$root/scripts/long-loopback-signal.py" sweep |
  pacat --playback --device=velmora_sine --raw --format=s16le --rate=44100 --channels=1 \
    --latency-msec=50 &
pids+=("$!")

# What the speakers play.
parec --raw --format=u8 --rate=22050 --channels=1 --latency-msec=20 \
  --device=velmora_speakers.monitor >"$out/heard.u8" &
pids+=("$!")

# The program itself, in its own folder (its report lands there). Memcheck
# keeps freed blocks aside for a while to catch late use; a small reserve
# fills within the first minute, so that it does not pass for growth.
mkdir -p "$out/program"
cp "$program" "$out/program/"
QT_QPA_PLATFORM=offscreen VELMORA_AUDIO=pulse VELMORA_MESSAGEBOX=stderr \
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
  --freelist-vol=2000000 \
  --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --num-callers=30 \
  --log-file="$out/valgrind.log" \
  "$out/program/velmora-mic-setup" >"$out/program.out" 2>&1 &
app=$!
pids+=("$app")

# Memory and descriptors every ten seconds.
echo "seconds rss_kb fds" >"$out/samples.txt"
end=$((SECONDS + minutes * 60))
while [ $SECONDS -lt $end ] && kill -0 $app 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' /proc/$app/status 2>/dev/null || echo 0)
  fds=$(find /proc/$app/fd -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  echo "$SECONDS $rss $fds" >>"$out/samples.txt"
  sleep 10
done

# A termination request closes the window as its close box does.
status=0
if kill -TERM $app 2>/dev/null; then
  wait $app || status=$?
else
  echo "the program ended by itself before the run was over" >&2
  status=98
fi
sleep 1
python3 "$root/scripts/long-loopback-signal.py" check "$out" "$status"
