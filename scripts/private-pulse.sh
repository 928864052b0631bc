#!/bin/sh
# A private PulseAudio server for the integration tests of the real-sound
# back end: no system service, no autospawn, its own runtime folder and
# socket. It offers
#   velmora_speakers   a null sink (the speakers; its monitor is the witness),
#   velmora_microphone a 440 Hz sine at half scale (the microphone),
#   velmora_line_in    a null source (a second input: silence),
# with the speakers and the microphone as the defaults. With
# VELMORA_DEVICE_PREFIX set (say, to velmora_usb), the devices' names begin
# with that instead of velmora: a server that comes back with other devices.
# The microphone
# delivers its sine in real time, as a real one does: a sine generator
# (module-sine) plays into a null sink of its own, whose monitor becomes an
# ordinary source (module-remap-source). The sine source module would hand
# out its sound in two-second bursts.
#
#   eval "$(scripts/private-pulse.sh start)"
#       starts a server in a fresh folder (or finds the one VELMORA_PULSE_DIR
#       names running) and prints, for eval, the settings to use:
#       PULSE_SERVER='unix:...'; VELMORA_PULSE_DIR='...'; export ...
#   eval "$(scripts/private-pulse.sh start-bare)"
#       the same server with none of the devices above: no sink, no source,
#       no default device (a machine whose only card went away).
#   scripts/private-pulse.sh stop
#       stops the server of VELMORA_PULSE_DIR and removes its folder.
#
# With VELMORA_SAVED_CARD naming a saved card (tests/alsa/cards/*.state),
# the server has that card instead of the devices above, read by its own
# ALSA card code (module-alsa-card) as a desktop's server reads its sound
# card, and chooses its profile and ports as a desktop's does
# (module-switch-on-port-available); see scripts/saved-card-server.sh.
#
# Like a desktop's server, it remembers and restores the volumes and mutes
# of streams, devices and cards (in its folder, for as long as it runs).
#
# Each start gets its own folder, so test runs side by side do not stop each
# other's server. Runs as root too (CI): the server is a per-user instance
# (--system=no) whose HOME and XDG_RUNTIME_DIR point into its folder.
set -eu

dir=${VELMORA_PULSE_DIR:-}
prefix=${VELMORA_DEVICE_PREFIX:-velmora}
# 1 when the server runs without devices (start-bare).
bare=0

say() { echo "private-pulse: $*" >&2; }

# shellcheck source=scripts/saved-card-server.sh
. "$(dirname "$0")/saved-card-server.sh"

# The server runs (a zombie waiting to be reaped does not).
running() {
  [ -f "$dir/pid" ] || return 1
  pid=$(cat "$dir/pid")
  kill -0 "$pid" 2>/dev/null && ! sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | grep -q '^Z'
}

# Only a folder this script made (or an empty one) is ever cleared.
ours() {
  [ -f "$dir/server.pa" ] || [ -z "$(ls -A "$dir" 2>/dev/null)" ]
}

answers() {
  PULSE_SERVER="unix:$dir/runtime/native" timeout 5 pactl info >/dev/null 2>&1
}

start() {
  if [ -n "$dir" ] && running && answers; then
    print_setting
    return 0
  fi
  if [ -z "$dir" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-pulse.XXXXXX")
  elif ! ours; then
    say "$dir is not a folder of this script; choose another VELMORA_PULSE_DIR"
    exit 1
  fi
  socket="$dir/runtime/native"
  command -v pulseaudio >/dev/null || { say "pulseaudio is not installed"; exit 1; }
  command -v pactl >/dev/null || { say "pactl (pulseaudio-utils) is not installed"; exit 1; }
  stop_server
  saved_card_stop
  rm -rf "$dir"
  mkdir -p "$dir/home" "$dir/runtime" "$dir/config"
  chmod 700 "$dir" "$dir/runtime"

  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-device-restore
load-module module-stream-restore
load-module module-card-restore
PA
  card_env=''
  if [ -n "$saved_card" ]; then
    card_env=$(saved_card_start) || { stop_server; exit 1; }
    # tsched=0: the card's PCMs are plugins, with no hardware pointer to
    # schedule by. deferred_volume=0: with volumes applied from the I/O
    # thread's timer the daemon aborted at the first source volume change
    # (in pa_rtpoll_set_timer_relative).
    cat >>"$dir/server.pa" <<PA
load-module module-alsa-card device_id=0 tsched=0 use_ucm=0 deferred_volume=0
load-module module-switch-on-port-available
load-module module-always-sink
PA
  elif [ $bare = 0 ]; then cat >>"$dir/server.pa" <<PA
load-module module-null-sink sink_name=${prefix}_speakers rate=44100 channels=2 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=${prefix}_sine rate=44100 channels=1 sink_properties=device.description=Sine
load-module module-sine sink=${prefix}_sine rate=44100 frequency=440
load-module module-remap-source source_name=${prefix}_microphone master=${prefix}_sine.monitor source_properties=device.description=Microphone
load-module module-null-source source_name=${prefix}_line_in rate=44100 channels=2 description="Line In"
set-default-sink ${prefix}_speakers
set-default-source ${prefix}_microphone
PA
  fi
  # The clients of this server (pactl, parec, the tests) never start a
  # server of their own.
  echo "autospawn = no" >"$dir/config/client.conf"

  # shellcheck disable=SC2086 # card_env is a list of settings
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
    PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/home" \
    PULSE_CLIENTCONFIG="$dir/config/client.conf" \
    env $card_env nohup pulseaudio --system=no --daemonize=no -n -F "$dir/server.pa" \
      --exit-idle-time=-1 --disallow-exit=yes --use-pid-file=no \
      --realtime=no --high-priority=no --log-target=stderr \
      >"$dir/server.log" 2>&1 </dev/null &
  echo $! >"$dir/pid"

  # Wait for the socket to answer; a slow machine gets up to 20 s.
  tries=0
  until answers; do
    tries=$((tries + 1))
    if ! running || [ $tries -ge 400 ]; then
      say "the server did not start; its log follows"
      cat "$dir/server.log" >&2
      stop_server
      saved_card_stop
      exit 1
    fi
    sleep 0.05
  done
  print_setting
}

print_setting() {
  echo "PULSE_SERVER='unix:$dir/runtime/native'; VELMORA_PULSE_DIR='$dir';" \
    "export PULSE_SERVER VELMORA_PULSE_DIR"
}

stop_server() {
  if [ -f "$dir/pid" ]; then
    if running; then
      kill -CONT "$pid" 2>/dev/null || true  # a test may have paused it
      kill -TERM "$pid" 2>/dev/null || true
      tries=0
      while running && [ $tries -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.05
      done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/pid"
  fi
}

case "${1:-}" in
  start) start ;;
  start-bare)
    bare=1
    start
    ;;
  stop)
    if [ -z "$dir" ]; then
      say "VELMORA_PULSE_DIR is not set: stop in the shell that ran eval \"\$($0 start)\""
      exit 1
    fi
    if ours; then
      stop_server
      saved_card_stop
      rm -rf "$dir"
    fi
    ;;
  *)
    echo "usage: $0 start|start-bare|stop" >&2
    exit 2
    ;;
esac
