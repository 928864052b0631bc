#!/usr/bin/env bash
# Installs what is missing, builds, and starts the utility. Arguments go to
# the program ("/HD", "/DEBUG").
#
# - On a desktop (a display, and a sound server that answers) the utility
#   runs there, on the desktop's own sound system.
# - With no sound server, a private one runs for the utility's run: a 440 Hz
#   sine as the microphone and silent speakers. PipeWire when it is installed
#   (scripts/private-pipewire.sh), else the PulseAudio daemon
#   (scripts/private-pulse.sh); the last line names it.
# - With no display (neither DISPLAY nor WAYLAND_DISPLAY), the utility runs on
#   a virtual display for a few seconds: a picture of its window is saved, the
#   speakers are listened to (the loopback test must reach them), and the
#   utility is closed as its close box does. Message boxes, which no one could
#   click there, go to standard error.
#
# It ends with one line that says what it did.
#   VELMORA_BUILD_DIR   build folder (default: build)
#   VELMORA_SCREENSHOT  where the picture goes (default: <build folder>/screenshot.png)
#   VELMORA_RUN_SECONDS how long the utility runs on a virtual display before
#                       the picture is taken (default: 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
program=$build/velmora-mic-setup
title="Velmora Microphone Setup Utility"

"$root/scripts/install-deps.sh"
VELMORA_BUILD_DIR=$build "$root/scripts/build.sh" --target velmora-mic-setup

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-run.XXXXXX")
private_server=no
server_script=
program_pid=
xvfb_pid=
# shellcheck disable=SC2317  # run by the trap below
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -TERM "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ "$private_server" = yes ]; then "$server_script" stop || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A server answers when a client that may not start one of its own reaches it.
echo "autospawn = no" >"$work/client.conf"
server_answers() {
  PULSE_CLIENTCONFIG=$work/client.conf timeout 5 pactl info >/dev/null 2>&1
}

if server_answers; then
  sound="this machine's sound server"
else
  if command -v pipewire-pulse >/dev/null && command -v wireplumber >/dev/null; then
    server_script=$root/scripts/private-pipewire.sh
    server_name="PipeWire"
  else
    server_script=$root/scripts/private-pulse.sh
    server_name="PulseAudio"
  fi
  eval "$("$server_script" start)"
  private_server=yes
  sound="a private $server_name sound server (a 440 Hz sine as the microphone, silent speakers)"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ "$private_server" = no ]; then
    echo "Running on this desktop with its own sound system."
    trap - EXIT
    rm -rf "$work"
    exec "$program" "$@"
  fi
  echo "Running on this desktop with $sound; it stops when the utility ends."
  status=0
  "$program" "$@" || status=$?
  exit "$status"
fi

# No display: a virtual one, for as long as the run lasts.
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (package xvfb)" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until [ -s "$work/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export VELMORA_MESSAGEBOX=${VELMORA_MESSAGEBOX:-stderr}

# The report: the "mixerinfo.txt" this run wrote, next to the program or in
# the per-user state folder.
report_path() {
  local state=${XDG_STATE_HOME:-${HOME:-}/.local/state} candidate
  for candidate in "$build/mixerinfo.txt" "$state/velmora-mic-setup/mixerinfo.txt"; do
    if [ "$candidate" -nt "$work/started" ]; then
      echo "$candidate"
      return
    fi
  done
  echo "(none written)"
}
touch "$work/started"
"$program" "$@" &
program_pid=$!

window=
for _ in $(seq 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  window=$(xwininfo -name "$title" 2>/dev/null | awk '/Window id:/ { print $4 }') || true
  [ -n "$window" ] && break
  sleep 0.1
done

if [ -z "$window" ]; then
  status=0
  wait "$program_pid" || status=$?
  program_pid=
  echo "Ran on $sound and a virtual display, but the window never showed (the utility ended" \
    "with status $status; its messages are above); report: $(report_path)"
  exit 1
fi

sleep "${VELMORA_RUN_SECONDS:-4}"
shot=${VELMORA_SCREENSHOT:-$build/screenshot.png}
mkdir -p "$(dirname "$shot")"
import -window "$window" "$shot"

# Two seconds of what the speakers play, as 16-bit samples: the loopback test
# plays the microphone there a fraction of a second after recording it. (A
# short latency, or pipewire-pulse would hold the whole recording back in one
# two-second fragment.)
timeout 2 parec --raw --device=@DEFAULT_MONITOR@ --format=s16le --channels=1 --rate=22050 \
  --latency-msec=20 >"$work/speakers.raw" 2>/dev/null || true
peak=$(od -An -v -td2 -w2 "$work/speakers.raw" |
  awk '{ v = $1 < 0 ? -$1 : $1; if (v > max) max = v } END { print int(max * 100 / 32768) }')

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=

if printf '%s' "$*" | tr '[:lower:]' '[:upper:]' | grep -q "/HD"; then
  heard="half-duplex mode (nothing plays until Record and Playback are clicked)"
elif [ "$peak" -gt 0 ]; then
  heard="the loopback test played the microphone through the speakers (peak at $peak% of full scale)"
else
  heard="FAILED: the speakers stayed silent, the loopback test never reached them"
  status=1
fi
echo "Ran on $sound and a virtual display; $heard; screenshot: $shot, report: $(report_path)"
exit "$status"
