#!/usr/bin/env bash
# What a stall of the whole program does to the loopback's delay: the
# program runs its loopback on a private server's bus (as in run.sh) while
# clicks play into the microphone for a minute, and is stopped (SIGSTOP) for
# 0.6 s at 20 s and at 40 s. Prints the median delay of every 5 s.
#
#   bench/stall.sh pulseaudio|pipewire|alsa [build folder, default build-bench, as run.sh builds]
#
# alsa: the program's bare-ALSA back end on ALSA's pulse plugins over a
# private PulseAudio daemon, as in run.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
system=${1:?pulseaudio, pipewire or alsa}
program=$root/${2:-build-bench}/velmora-mic-setup
[ -x "$program" ] || { echo "stall: no program at $program" >&2; exit 1; }
work=$(mktemp -d /tmp/velmora-stall.XXXXXX)
dir='' xvfb='' prog='' recorder=''
cleanup() {
  [ -n "$prog" ] && kill -CONT "$prog" 2>/dev/null && kill "$prog" 2>/dev/null
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  if [ -n "$dir" ]; then
    if [ "$system" = pipewire ]; then
      VELMORA_PIPEWIRE_DIR=$dir "$root/scripts/private-pipewire.sh" stop || true
    else
      VELMORA_PULSE_DIR=$dir "$root/scripts/private-pulse.sh" stop || true
    fi
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/display")
export DISPLAY NO_AT_BRIDGE=1 XDG_RUNTIME_DIR=$work
export VELMORA_MESSAGEBOX=stderr VELMORA_AUDIO=pulse
if [ "$system" = alsa ]; then
  printf 'pcm.default { type pulse }\nctl.default { type pulse }\n' >"$work/asound.conf"
  export ALSA_CONFIG_PATH=$work/asound.conf VELMORA_AUDIO=alsa:default
fi

if [ "$system" = pipewire ]; then
  eval "$(env -u VELMORA_PIPEWIRE_DIR "$root/scripts/private-pipewire.sh" start-bare)"
  dir=$VELMORA_PIPEWIRE_DIR
  PIPEWIRE_RUNTIME_DIR=$(dirname "${PULSE_SERVER#unix:}")
  export PIPEWIRE_RUNTIME_DIR
else
  eval "$(env -u VELMORA_PULSE_DIR "$root/scripts/private-pulse.sh" start)"
  dir=$VELMORA_PULSE_DIR
fi
# shellcheck source=bench/bus.sh
. "$root/bench/bus.sh"
make_bus || { echo "stall: the bus did not become the default" >&2; exit 1; }

/usr/bin/python3 "$root/bench/clicks.py" make 62 "$work/clicks.raw"
parec -d bench_bus.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/bus.raw" &
recorder=$!
"$program" 2>"$work/program.log" &
prog=$!
sleep 2
(
  sleep 20
  kill -STOP "$prog"
  sleep 0.6
  kill -CONT "$prog"
  sleep 20
  kill -STOP "$prog"
  sleep 0.6
  kill -CONT "$prog"
) &
pacat -d bench_bus --format=s16le --rate=44100 --channels=2 --raw "$work/clicks.raw"
sleep 1
kill "$recorder"
wait "$recorder" 2>/dev/null || true
recorder=

/usr/bin/python3 - "$root/bench" "$work/bus.raw" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import numpy as np
import clicks

data = np.fromfile(sys.argv[2], dtype=np.int16)
data = data[: len(data) // 2 * 2].reshape(-1, 2)
heard, played = clicks.onsets(data[:, 0]), clicks.onsets(data[:, 1])
match = clicks.align(heard, played)
delays = [(played[i], 1000 * (played[i] - heard[match[i]]))
          for i in range(len(played)) if match[i] >= 0]
for start in range(0, 65, 5):
    window = [d for t, d in delays if start <= t < start + 5]
    if window:
        print(f"{start:3d}-{start + 5:3d} s  {len(window):3d} clicks  median {np.median(window):6.1f} ms")
PY
