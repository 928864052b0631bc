# shellcheck shell=bash
# Sourced, not run: a private PulseAudio daemon and a private PipeWire for
# the server suites, as scripts/test.sh and bench/stall_table.sh run them.
# start_private_servers starts both and exports their addresses
# (VELMORA_PULSEAUDIO_SERVER, VELMORA_PIPEWIRE_SERVER), by which the suites
# find each and set PULSE_SERVER themselves; stop_private_servers stops
# whichever was started. start_long_cycle_pipewire starts a third, a
# PipeWire whose graph runs 4096-sample cycles (85.3 ms, longer than the
# program's tick), for the loopback tests named "pipewire-4096.*", and
# exports its address in VELMORA_PIPEWIRE_4096_SERVER. Needs `root`, the
# repository's folder.

private_pulse_dir='' private_pipewire_dir='' private_long_cycle_dir=''

start_private_servers() {
  unset PULSE_SERVER VELMORA_PULSE_DIR VELMORA_PIPEWIRE_DIR
  local setting
  setting=$("${root:?}/scripts/private-pulse.sh" start)
  private_pulse_dir=$(eval "$setting" && echo "$VELMORA_PULSE_DIR")
  VELMORA_PULSEAUDIO_SERVER=$(eval "$setting" && echo "$PULSE_SERVER")
  setting=$("$root/scripts/private-pipewire.sh" start)
  private_pipewire_dir=$(eval "$setting" && echo "$VELMORA_PIPEWIRE_DIR")
  VELMORA_PIPEWIRE_SERVER=$(eval "$setting" && echo "$PULSE_SERVER")
  export VELMORA_PULSEAUDIO_SERVER VELMORA_PIPEWIRE_SERVER
}

start_long_cycle_pipewire() {
  local setting
  setting=$(VELMORA_PIPEWIRE_CYCLE=4096 "${root:?}/scripts/private-pipewire.sh" start)
  private_long_cycle_dir=$(eval "$setting" && echo "$VELMORA_PIPEWIRE_DIR")
  VELMORA_PIPEWIRE_4096_SERVER=$(eval "$setting" && echo "$PULSE_SERVER")
  export VELMORA_PIPEWIRE_4096_SERVER
}

stop_private_servers() {
  [ -z "$private_pulse_dir" ] ||
    VELMORA_PULSE_DIR=$private_pulse_dir "$root/scripts/private-pulse.sh" stop || true
  [ -z "$private_pipewire_dir" ] ||
    VELMORA_PIPEWIRE_DIR=$private_pipewire_dir "$root/scripts/private-pipewire.sh" stop || true
  [ -z "$private_long_cycle_dir" ] ||
    VELMORA_PIPEWIRE_DIR=$private_long_cycle_dir "$root/scripts/private-pipewire.sh" stop || true
}
