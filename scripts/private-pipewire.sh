#!/bin/sh
# A private PipeWire for the integration tests of the real-sound back end,
# as a desktop runs it: the PipeWire daemon, the WirePlumber session manager
# with its default policies (it restores stream volumes and the chosen
# devices) and pipewire-pulse, the PulseAudio-compatible server the program
# talks to. No system service and no display; a session bus of its own
# (dbus-daemon), its own runtime folder and socket. Its devices are those of
# scripts/private-pulse.sh:
#   velmora_speakers   a null sink (the speakers; its monitor is the witness),
#   velmora_microphone a 440 Hz sine at half scale (the microphone),
#   velmora_line_in    a virtual source (a second input: silence),
# with the speakers and the microphone as the defaults (with
# VELMORA_DEVICE_PREFIX set, say to velmora_usb, their names begin with that
# instead of velmora: a set that comes back with other devices). The devices
# belong to the PipeWire daemon, as a desktop's sound cards do, so they stay
# when pipewire-pulse is killed and restarted. The microphone delivers its
# sine in real time, made by the daemon in each cycle of its graph (a filter
# node running a sine oscillator), as a sound card's capture is.
#
#   eval "$(scripts/private-pipewire.sh start)"
#       starts the servers in a fresh folder and prints, for eval, the
#       settings to use:
#       PULSE_SERVER='unix:...'; VELMORA_PIPEWIRE_DIR='...'; export ...
#       With VELMORA_PIPEWIRE_DIR naming a folder of a running set whose
#       pipewire-pulse was killed or stopped, starts pipewire-pulse again
#       there on the same socket, as the user's service manager does.
#   eval "$(scripts/private-pipewire.sh start-bare)"
#       the same servers with none of the devices above: the benchmarks
#       bring their own devices, and a tone playing would add to the
#       servers' CPU.
#   scripts/private-pipewire.sh stop-pulse
#       stops pipewire-pulse of VELMORA_PIPEWIRE_DIR only.
#   scripts/private-pipewire.sh stop
#       stops all of them and removes the folder.
#
# With VELMORA_SAVED_CARD naming a saved card (tests/alsa/cards/*.state),
# the set has that card instead of the devices above, read by PipeWire's own
# ALSA card code and set up by WirePlumber's ALSA monitor with its default
# policies, as a desktop's sound card (scripts/saved-card-server.sh). The
# monitor announces card 0 itself instead of asking udev, and reserves no
# device (no other program asks for it); the card's PCMs are plugins, which
# do not map their buffers (no mmap).
#
# VELMORA_PIPEWIRE_CYCLE, when a set starts, is the graph's cycle in
# samples (1024 unless set; see write_config).
#
# "$dir/pid" holds the pid of pipewire-pulse: the process the program
# connects to, and the one the tests kill and pause.
set -eu

dir=${VELMORA_PIPEWIRE_DIR:-}
prefix=${VELMORA_DEVICE_PREFIX:-velmora}
cycle=${VELMORA_PIPEWIRE_CYCLE:-1024}
# 1 when the set runs without devices of its own (start-bare).
bare=0

say() { echo "private-pipewire: $*" >&2; }

# shellcheck source=scripts/saved-card-server.sh
. "$(dirname "$0")/saved-card-server.sh"

# The process in "$dir/$1" runs (a zombie waiting to be reaped does not).
alive() {
  [ -f "$dir/$1" ] || return 1
  pid=$(cat "$dir/$1")
  kill -0 "$pid" 2>/dev/null && ! sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | grep -q '^Z'
}

# Only a folder this script made (or an empty one) is ever cleared.
ours() {
  [ -f "$dir/pipewire.conf.d/velmora.conf" ] || [ -z "$(ls -A "$dir" 2>/dev/null)" ]
}

# The environment every server and client of this set runs in.
set_env() {
  export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
    XDG_STATE_HOME="$dir/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/bus" \
    PIPEWIRE_RUNTIME_DIR="$dir/runtime" PULSE_SERVER="unix:$dir/runtime/native" \
    PULSE_CLIENTCONFIG="$dir/client.conf"
  unset DISPLAY WAYLAND_DISPLAY
}

in_env() { (set_env && exec "$@"); }

answers() { in_env timeout 5 pactl info >/dev/null 2>&1; }

# Starts a program of the set in the background, its pid in "$dir/<name>".
launch() {
  name=$1
  shift
  (set_env && exec nohup "$@" >"$dir/$name.log" 2>&1 </dev/null) &
  echo $! >"$dir/$name"
}

# Waits up to 60 s for the command `$1` to succeed; `$2` says what for.
# Generous: it only catches a set that never comes up, and a saved card's
# start on a loaded machine, under the sanitizers' tests, takes several
# times its usual second.
wait_for() {
  tries=0
  until $1; do
    tries=$((tries + 1))
    if [ $tries -ge 1200 ]; then
      say "$2 did not happen; the logs follow"
      tail -n 20 "$dir"/*.log >&2 || true
      return 1
    fi
    sleep 0.05
  done
}

write_config() {
  mkdir -p "$dir/home" "$dir/runtime" "$dir/state" "$dir/pipewire.conf.d" \
    "$dir/config/pipewire/pipewire.conf.d" "$dir/config/pipewire/pipewire-pulse.conf.d" \
    "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d"
  chmod 700 "$dir" "$dir/runtime"

  # The graph's cycle (quantum) is 1024 samples, 21.3 ms, no shorter, as
  # PipeWire sets for itself on a virtual machine it recognizes (its
  # vm.overrides, for the daemon and for pipewire-pulse). These tests run on
  # two-core virtual machines it does not recognize from inside their
  # containers, and those stop the server's real-time threads now and then
  # for longer than a shorter cycle: a SCHED_FIFO thread waking every
  # millisecond there overslept by more than 12 ms twice a minute, by up to
  # 21 ms. A cycle that comes that late is lost, a cycle of silence on the
  # speakers. With cycles of 512 samples (left to itself, PipeWire goes down
  # to the smallest latency a stream asks for: 256 samples for the program's
  # and the witness's 10 ms), a tone from pacat, with no program running,
  # reached the speakers' monitor with a 10.7 ms gap every 12 to 24 s; with
  # every CPU stopped for 15 ms twice a second (a SCHED_FIFO 99 spinner on
  # each), 22 such gaps in 30 s at 512 samples, one at 1024, none at 2048.
  # (Not 2048: through ALSA's pulse plugins the program's loopback then heard
  # a splice, and a recording whose next buffer came late lost sound.)
  # The cycle is also the most: with only level meters open (peak streams
  # asking for 50 ms), the graph went up to 2048 samples, and the test
  # microphone, the output of a filter chain, now and then stopped running
  # for them until the server ended, so every later meter on it read
  # nothing (pw-top showed the filter's output node idle while the meter's
  # stream and the filter's input ran); a bare libpulse client with the two
  # meters' streams had it too. With the cycle held, the meter moved to the
  # line input and back read the tone on 16 fresh servers of 16, where 2 of
  # 16 read nothing before (docs/reliability.md).
  cat >"$dir/pipewire.conf.d/velmora.conf" <<CONF
context.properties = {
  default.clock.min-quantum = $cycle
  default.clock.max-quantum = $cycle
}
CONF
  [ $bare = 1 ] || [ -n "$saved_card" ] || cat >>"$dir/pipewire.conf.d/velmora.conf" <<CONF
# The devices, owned by the daemon. The microphone is a filter of the
# daemon's own: a sine oscillator (LADSPA's example plugin, from ladspa-sdk)
# added to what plays into a sink of its own, the Sine, that nothing plays
# into. The graph runs it in each of its cycles, so the tone never misses
# one, as a client process feeding the graph can.
context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = ${prefix}_speakers
      node.description = Speakers
      media.class = Audio/Sink
      audio.rate = 44100
      audio.position = [ FL FR ]
      monitor.channel-volumes = true
    }
  }
]
context.modules = [
  { name = libpipewire-module-filter-chain
    args = {
      node.description = Microphone
      media.name = Microphone
      filter.graph = {
        nodes = [
          { type = ladspa name = tone plugin = /usr/lib/ladspa/sine.so label = sine_fcac
            control = { "Frequency (Hz)" = 440 "Amplitude" = 0.5 } }
          { type = builtin name = mix label = mixer }
        ]
        links = [ { output = "tone:Output" input = "mix:In 2" } ]
        inputs = [ "mix:In 1" ]
        outputs = [ "mix:Out" ]
      }
      audio.channels = 1
      audio.position = [ MONO ]
      capture.props = {
        node.name = ${prefix}_sine
        node.description = Sine
        media.class = Audio/Sink
        audio.rate = 44100
      }
      playback.props = {
        node.name = ${prefix}_microphone
        node.description = Microphone
        media.class = Audio/Source
        audio.rate = 44100
      }
    }
  }
]
CONF
  cp "$dir/pipewire.conf.d/velmora.conf" "$dir/config/pipewire/pipewire.conf.d/velmora.conf"

  cat >"$dir/config/pipewire/pipewire-pulse.conf.d/velmora.conf" <<CONF
pulse.properties = {
  server.address = [ "unix:$dir/runtime/native" ]
  pulse.min.quantum = $cycle/48000
}
CONF
  # No hardware: the session manager leaves the machine's own sound cards,
  # cameras and Bluetooth alone.
  cat >"$dir/config/wireplumber/main.lua.d/51-velmora.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
  echo "bluez_monitor.enabled = false" >"$dir/config/wireplumber/bluetooth.lua.d/51-velmora.lua"
  echo "autospawn = no" >"$dir/client.conf"
}

# WirePlumber's ALSA monitor on the saved card: its own script, with the
# card announced here where udev would announce it. The card's nodes keep a
# headroom of 4096 samples in their PCMs (ALSA's pulse plugin on the card's
# PCM server): with the default, on a loaded machine (every core busy) the
# card's streams now and then stopped for good after their first moments, a
# plain `parec | pacat` loopback on the card in 2 tries of 12; with 4096 in
# none of 12.
write_card_config() {
  cat >>"$dir/config/wireplumber/main.lua.d/51-velmora.lua" <<'LUA'
alsa_monitor.enabled = true
alsa_monitor.properties["alsa.reserve"] = false
alsa_monitor.properties["alsa.midi"] = false
table.insert(alsa_monitor.rules, {
  matches = { { { "node.name", "matches", "alsa_*" } } },
  apply_properties = { ["api.alsa.disable-mmap"] = true, ["api.alsa.headroom"] = 4096 },
})
LUA
  mkdir -p "$dir/config/wireplumber/scripts/monitors"
  script=$(for folder in /usr/share/wireplumber /usr/local/share/wireplumber; do
    [ -f "$folder/scripts/monitors/alsa.lua" ] && echo "$folder/scripts/monitors/alsa.lua"
  done | head -n 1)
  [ -n "$script" ] || { say "WirePlumber's ALSA monitor script is not installed"; return 1; }
  grep -q 'SpaDevice("api.alsa.enum.udev", config.properties)' "$script" || {
    say "$script does not create its monitor as this script expects"
    return 1
  }
  # Defined first: the script creates its monitor as it ends.
  cat >"$dir/config/wireplumber/scripts/monitors/alsa.lua" <<'LUA'
-- The saved card, announced as udev announces a card.
function SavedCardMonitor()
  local m = { objects = {}, handlers = {} }
  function m:connect(signal, handler) self.handlers[signal] = handler end
  function m:store_managed_object(id, object) self.objects[id] = object end
  function m:get_managed_object(id) return self.objects[id] end
  function m:activate(features)
    self.handlers["create-object"](self, 0, "spa-device", "api.alsa.acp.device", {
      ["device.api"] = "alsa",
      ["media.class"] = "Audio/Device",
      ["device.name"] = "0",
      ["api.alsa.path"] = "hw:0",
      ["api.alsa.card"] = "0",
      ["device.form-factor"] = "internal",
    })
  end
  return m
end
LUA
  sed 's/SpaDevice("api.alsa.enum.udev", config.properties)/SavedCardMonitor()/' "$script" \
    >>"$dir/config/wireplumber/scripts/monitors/alsa.lua"
}

device_count() {
  in_env pactl list short "$1" 2>/dev/null | grep -c -w -e "$2" || true
}

# The card's devices are there, and the session manager has chosen a
# default among them. (Not the card listing: pipewire-pulse now and then
# leaves a card out for a while, "profiles inconsistent", as the session
# manager sets its profile.)
card_up() {
  devices=$(in_env pactl list short sinks 2>/dev/null; in_env pactl list short sources 2>/dev/null)
  echo "$devices" | grep -q alsa_ || return 1
  in_env pactl info 2>/dev/null | grep -q -e 'Default Sink: alsa_' -e 'Default Source: alsa_'
}
bus_up() { [ -S "$dir/runtime/bus" ]; }
pipewire_up() { [ -S "$dir/runtime/pipewire-0" ]; }
devices_up() {
  [ "$(device_count sinks ${prefix}_speakers)" = 1 ] &&
    [ "$(device_count sources ${prefix}_microphone)" = 1 ]
}
line_in_up() { [ "$(device_count sources ${prefix}_line_in)" = 1 ]; }
defaults_chosen() {
  [ "$(in_env pactl get-default-sink)" = ${prefix}_speakers ] &&
    [ "$(in_env pactl get-default-source)" = ${prefix}_microphone ]
}

start_pulse() {
  launch pid pipewire-pulse
  wait_for answers "pipewire-pulse answering" || return 1
}

start_all() {
  for program in dbus-daemon pipewire wireplumber pipewire-pulse pw-cli pactl; do
    command -v $program >/dev/null || {
      say "$program is not installed"
      exit 1
    }
  done
  stop_all
  saved_card_stop
  rm -rf "$dir"
  write_config
  launch dbus.pid dbus-daemon --session --address="unix:path=$dir/runtime/bus" --nofork \
    --nopidfile --nosyslog
  wait_for bus_up "the session bus starting" || return 1
  card_env=''
  if [ -n "$saved_card" ]; then
    write_card_config || return 1
    card_env=$(saved_card_start) || return 1
  fi
  # shellcheck disable=SC2086 # card_env is a list of settings
  launch pipewire.pid env $card_env pipewire
  wait_for pipewire_up "PipeWire starting" || return 1
  # shellcheck disable=SC2086
  launch wireplumber.pid env $card_env wireplumber
  start_pulse || return 1
  [ $bare = 1 ] && return 0
  if [ -n "$saved_card" ]; then
    wait_for card_up "the saved card appearing" || {
      say "what pipewire-pulse shows:"
      { in_env pactl info; in_env pactl list short sinks; in_env pactl list short sources; } >&2
      return 1
    }
    return 0
  fi
  wait_for devices_up "the devices appearing" || return 1
  # The line input, a null sink shown as a source, comes after the
  # microphone, so that the inputs are listed in the same order on both
  # servers. It stays with the daemon (object.linger) when pw-cli ends.
  in_env pw-cli create-node adapter '{ factory.name = support.null-audio-sink
    node.name = '"${prefix}"'_line_in node.description = "Line In"
    media.class = Audio/Source/Virtual audio.rate = 44100 audio.position = [ FL FR ]
    object.linger = true }' >/dev/null
  wait_for line_in_up "the line input appearing" || return 1


  in_env pactl set-default-sink ${prefix}_speakers
  in_env pactl set-default-source ${prefix}_microphone
  wait_for defaults_chosen "the session manager choosing the defaults" || return 1
}

start() {
  if [ -n "$dir" ] && alive pipewire.pid && alive wireplumber.pid; then
    if ! ours; then
      say "$dir is not a folder of this script; choose another VELMORA_PIPEWIRE_DIR"
      exit 1
    fi
    if ! alive pid; then
      stop_one pid
      start_pulse || exit 1
    fi
    answers || {
      say "pipewire-pulse does not answer"
      exit 1
    }
    print_setting
    return 0
  fi
  if [ -z "$dir" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-pipewire.XXXXXX")
  elif ! ours; then
    say "$dir is not a folder of this script; choose another VELMORA_PIPEWIRE_DIR"
    exit 1
  fi
  if ! start_all; then
    stop_all
    saved_card_stop
    exit 1
  fi
  print_setting
}

print_setting() {
  echo "PULSE_SERVER='unix:$dir/runtime/native'; VELMORA_PIPEWIRE_DIR='$dir';" \
    "export PULSE_SERVER VELMORA_PIPEWIRE_DIR"
}

# Stops the process in "$dir/$1".
stop_one() {
  [ -f "$dir/$1" ] || return 0
  if alive "$1"; then
    kill -CONT "$pid" 2>/dev/null || true # a test may have paused it
    kill -TERM "$pid" 2>/dev/null || true
    tries=0
    while alive "$1" && [ $tries -lt 100 ]; do
      tries=$((tries + 1))
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/$1"
}

stop_all() {
  for name in pid wireplumber.pid pipewire.pid dbus.pid; do
    stop_one $name
  done
}

need_dir() {
  if [ -z "$dir" ]; then
    say "VELMORA_PIPEWIRE_DIR is not set: stop in the shell that ran eval \"\$($0 start)\""
    exit 1
  fi
}

case "${1:-}" in
  start) start ;;
  start-bare)
    bare=1
    start
    ;;
  stop-pulse)
    need_dir
    ours && stop_one pid
    ;;
  stop)
    need_dir
    if ours; then
      stop_all
      saved_card_stop
      rm -rf "$dir"
    fi
    ;;
  *)
    echo "usage: $0 start|start-bare|stop-pulse|stop" >&2
    exit 2
    ;;
esac
