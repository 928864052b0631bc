#!/usr/bin/env bash
# Runs every benchmark on each sound system the program supports, next to
# the tools people already use there, and writes one table of figures with a
# column per sound system:
#   pulseaudio  a private PulseAudio daemon;
#   pipewire    a private PipeWire (pipewire, wireplumber and pipewire-pulse,
#               which the program talks to);
#   alsa        the program's bare-ALSA back end on ALSA's pulse plugins
#               over a private PulseAudio daemon, as the ALSA tests run it.
#
#   bench/run.sh          the full run (about 35 minutes); writes bench/RESULTS.md
#   bench/run.sh --quick  a short run that only checks the benchmarks still
#                         work (CI); writes build-bench/RESULTS-quick.md.
#                         It builds only the program and the benchmarks, so
#                         it can reuse a test build's folder
#                         (VELMORA_BENCH_BUILD_DIR=build), as CI does.
#   VELMORA_BENCH_SYSTEMS="pipewire"  measures only the systems named (their
#                         columns; the others read "not measured").
#
# Figures, on each system:
#   loopback latency  a click train into the microphone, the speakers
#                     recorded in the same stream, each click matched; next
#                     to `parec | pacat` and the server's module-loopback (on
#                     PipeWire pw-loopback too), and on ALSA next to
#                     `arecord | aplay` (alsaloop stops at the pulse plugin's
#                     first underrun)
#   CPU and memory    process and sound-server CPU over a run of the loopback
#                     test with both meters; next to the floor (floor_peer.cpp:
#                     a 20 Hz timer, two bars and the microphone played back
#                     through the same library, nothing else) and to
#                     pavucontrol with its meters (none on ALSA, which has no
#                     volume control with meters); three rounds of them in
#                     turn, the median round shown, since one minute of this
#                     kind of machine can cost twice what the next does; the
#                     program's CPU per thread goes to the figures folder
#   start-up          exec to the window on the display (report written);
#                     next to pavucontrol
# and, once (virtual cards, no sound system):
#   discovery scale   the walk and the report on virtual cards of 10 to
#                     100,000 controls
#
# The latency runs of one system run at once, each on a server of its own;
# the systems, and every CPU run, one after another. The raw figures land in
# <build>/bench-figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" bench
if [ "${1:-}" = --quick ]; then
  latency_seconds=15 cpu_seconds=5 cpu_rounds=1 starts=3 discovery_filter='BM_Discovery/(10|1000)$'
  results=$build/RESULTS-quick.md
  VELMORA_BUILD_DIR=$build VELMORA_CMAKE_ARGS="-DVELMORA_BUILD_BENCH=ON" "$root/scripts/build.sh" \
    --target velmora-mic-setup bench_discovery_scale bench_window_watch bench_floor_peer
else
  latency_seconds=300 cpu_seconds=60 cpu_rounds=3 starts=20 discovery_filter='BM_Discovery'
  results=$root/bench/RESULTS.md
  VELMORA_BUILD_DIR=$build VELMORA_CMAKE_ARGS="-DVELMORA_BUILD_BENCH=ON -DVELMORA_BUILD_TESTS=OFF" \
    "$root/scripts/build.sh"
fi
systems=(${VELMORA_BENCH_SYSTEMS:-pulseaudio pipewire alsa})

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
# The running servers, "pulse:<folder>" or "pipewire:<folder>".
servers=()
xvfb=
stop_servers() {
  local entry
  for entry in "${servers[@]}"; do
    case $entry in
      pulse:*) VELMORA_PULSE_DIR=${entry#pulse:} "$root/scripts/private-pulse.sh" stop || true ;;
      pipewire:*)
        VELMORA_PIPEWIRE_DIR=${entry#pipewire:} "$root/scripts/private-pipewire.sh" stop || true
        ;;
    esac
  done
  servers=()
}
cleanup() {
  stop_servers
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
say() { echo "bench: $*" >&2; }

# The program in a folder of its own, where its reports land.
mkdir -p "$work/program"
cp "$build/velmora-mic-setup" "$work/program/"
program=$work/program/velmora-mic-setup

# --- A virtual display -------------------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# GTK looks for the accessibility bus, Qt for a runtime folder.
export NO_AT_BRIDGE=1 XDG_RUNTIME_DIR=$work
export VELMORA_MESSAGEBOX=stderr

# ALSA's view of a private PulseAudio server (PULSE_SERVER): the `default`
# PCM and mixer are its pulse plugins, as in the ALSA tests.
cat >"$work/asound.conf" <<'CONF'
pcm.default { type pulse }
ctl.default { type pulse }
CONF

# --- Private servers ---------------------------------------------------------
# Each server gets the bus of bench/bus.sh.
# shellcheck source=bench/bus.sh
. "$root/bench/bus.sh"
# $1: the sound system. Sets `server` (the socket PulseAudio clients use),
# `server_pids` and `server_names` (the sound server's processes).
new_server() {
  local setting dir
  if [ "$1" = pipewire ]; then
    # No devices of its own: no tone, no test microphone to become the
    # default; the bus below is all it has (besides PipeWire's dummy sink).
    setting=$(env -u VELMORA_PIPEWIRE_DIR "$root/scripts/private-pipewire.sh" start-bare)
    eval "$setting"
    dir=$VELMORA_PIPEWIRE_DIR
    servers+=("pipewire:$dir")
    server_pids="$(cat "$dir/pipewire.pid") $(cat "$dir/pid") $(cat "$dir/wireplumber.pid")"
    server_names="pipewire pipewire-pulse wireplumber"
  else
    setting=$(env -u VELMORA_PULSE_DIR "$root/scripts/private-pulse.sh" start)
    eval "$setting"
    dir=$VELMORA_PULSE_DIR
    servers+=("pulse:$dir")
    server_pids=$(cat "$dir/pid")
    server_names=pulseaudio
  fi
  server=$PULSE_SERVER
  unset PULSE_SERVER VELMORA_PULSE_DIR VELMORA_PIPEWIRE_DIR
  PULSE_SERVER=$server make_bus || { say "the bus did not become the default on $1"; exit 1; }
}

# The environment of a client of the sound system's server, for
# `env "${client_env[@]}" <command>` (which keeps the command's pid).
# $1: system, $2: server.
client_env() {
  case $1 in
    pulseaudio) client_env=(PULSE_SERVER="$2" VELMORA_AUDIO=pulse) ;;
    pipewire)
      client_env=(PULSE_SERVER="$2" PIPEWIRE_RUNTIME_DIR="$(dirname "${2#unix:}")"
        VELMORA_AUDIO=pulse)
      ;;
    alsa)
      client_env=(PULSE_SERVER="$2" ALSA_CONFIG_PATH="$work/asound.conf"
        VELMORA_AUDIO=alsa:default)
      ;;
  esac
}

clicks=$work/clicks.raw
/usr/bin/python3 "$root/bench/clicks.py" make "$((latency_seconds > cpu_seconds ? latency_seconds : cpu_seconds + 10))" "$clicks"

# --- Loopback latency: each system next to its peers, each on its own server --
# The peers of each system; every one is a loopback from bench_mic to
# bench_speakers in the program's format (8-bit mono at 22,050 Hz) where it
# takes one.
latency_peers() {
  case $1 in
    pulseaudio) echo pipe module ;;
    pipewire) echo pw-loopback module pipe ;;
    alsa) echo arecord ;;
  esac
}
# $1: system, $2: name, $3: server; the loopback runs while the clicks play.
latency_run() {
  local system=$1 name=$2 s=$3 recorder loopback=
  local figures=$work/latency-$system-$name
  PULSE_SERVER=$s parec -d bench_bus.monitor --format=s16le --rate=44100 --channels=2 --raw \
    >"$figures.raw" &
  recorder=$!
  client_env "$system" "$s"
  case $name in
    program)
      env "${client_env[@]}" "$program" 2>>"$work/program-$system.log" &
      loopback=$!
      ;;
    pipe)
      env "${client_env[@]}" sh -c 'parec -d bench_mic --format=u8 --rate=22050 --channels=1 --raw |
        pacat -d bench_speakers --format=u8 --rate=22050 --channels=1 --raw' &
      loopback=$!
      ;;
    module)
      PULSE_SERVER=$s pactl load-module module-loopback source=bench_mic sink=bench_speakers \
        >/dev/null
      ;;
    pw-loopback)
      # PipeWire 0.3.65 reads node.target, later ones target.object.
      env "${client_env[@]}" pw-loopback -c 1 -m '[ MONO ]' \
        --capture-props='target.object=bench_mic node.target=bench_mic' \
        --playback-props='target.object=bench_speakers node.target=bench_speakers' \
        >>"$work/pw-loopback.log" 2>&1 &
      loopback=$!
      ;;
    arecord)
      env "${client_env[@]}" sh -c 'arecord -q -D default -t raw -f U8 -r 22050 -c 1 |
        aplay -q -D default -t raw -f U8 -r 22050 -c 1' 2>>"$work/arecord.log" &
      loopback=$!
      ;;
  esac
  sleep 2
  PULSE_SERVER=$s timeout $((latency_seconds + 5)) pacat -d bench_bus --format=s16le --rate=44100 \
    --channels=2 --raw <(head -c $((latency_seconds * 44100 * 4)) "$clicks")
  sleep 1
  if [ -n "$loopback" ]; then
    pkill -TERM -P "$loopback" 2>/dev/null || true
    kill "$loopback" 2>/dev/null || true
    wait "$loopback" 2>/dev/null || true
  fi
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  /usr/bin/python3 "$root/bench/clicks.py" analyse "$figures.raw" >"$figures.json"
  rm -f "$figures.raw"
}

for system in "${systems[@]}"; do
  peers=$(latency_peers "$system")
  say "loopback latency on $system over $latency_seconds s (the program, ${peers// /, })"
  pids=()
  for name in program $peers; do
    new_server "$system"
    latency_run "$system" "$name" "$server" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  stop_servers
done

# --- CPU and memory ----------------------------------------------------------
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# One line per thread of process $1: "<tid> <utime + stime> <name>".
threads_of() {
  local task stat name
  for task in /proc/"$1"/task/*; do
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    name=${stat#*(}
    name=${name%)*}
    # shellcheck disable=SC2086 # the fields after the name, split
    set -- ${stat##*) }
    echo "${task##*/} $((${12} + ${13})) $name"
  done
}
# $1: system, $2: name, $3: round, then the command; writes
# cpu-<system>-<name>-<round>.json and, for the program, the CPU of each of
# its threads to threads-<system>-<round>.txt.
cpu_run() {
  local system=$1 name=$2 round=$3
  shift 3
  new_server "$system"
  PULSE_SERVER=$server pacat -d bench_bus --format=s16le --rate=44100 --channels=2 --raw "$clicks" &
  local player=$!
  client_env "$system" "$server"
  env "${client_env[@]}" "$@" 2>>"$work/$name-$system.log" &
  local pid=$!
  sleep 3
  local p0 p1 pids s0=() s1=() peak
  read -ra pids <<<"$server_pids"
  p0=$(cpu_of "$pid")
  for server_pid in "${pids[@]}"; do s0+=("$(cpu_of "$server_pid")"); done
  threads_of "$pid" >"$work/threads-before"
  sleep "$cpu_seconds"
  p1=$(cpu_of "$pid")
  for server_pid in "${pids[@]}"; do s1+=("$(cpu_of "$server_pid")"); done
  threads_of "$pid" >"$work/threads-after"
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid" "$player"
  wait "$pid" "$player" 2>/dev/null || true
  stop_servers

  local names parts=() total=0 i
  read -ra names <<<"$server_names"
  for i in "${!pids[@]}"; do
    parts+=("\"${names[i]}\": $((s1[i] - s0[i]))")
    total=$((total + s1[i] - s0[i]))
  done
  echo "{\"seconds\": $cpu_seconds, \"ticks_per_second\": $ticks, \"process_ticks\": $((p1 - p0)),"\
    "\"server_ticks\": $total, \"server_processes\": {$(IFS=,; echo "${parts[*]}")},"\
    "\"peak_kb\": $peak}" >"$work/cpu-$system-$name-$round.json"
  if [ "$name" = program ]; then
    {
      echo "# The program's threads on $system: % of a core over $cpu_seconds s" \
        "(loopback with both meters), thread id, name"
      awk -v ticks="$ticks" -v seconds="$cpu_seconds" '
        NR == FNR { before[$1] = $2; next }
        { name = $0; sub(/^[0-9]+ [0-9]+ /, "", name)
          printf "%6.2f %7d %s\n", 100 * ($2 - before[$1]) / ticks / seconds, $1, name }' \
        "$work/threads-before" "$work/threads-after" | sort -rn
    } >"$work/threads-$system-$round.txt"
  fi
}
for system in "${systems[@]}"; do
  for round in $(seq "$cpu_rounds"); do
    say "CPU and memory on $system over $cpu_seconds s, round $round of $cpu_rounds"
    cpu_run "$system" program "$round" "$program"
    cpu_run "$system" floor "$round" "$build/bench/bench_floor_peer"
    # Bare ALSA has no volume control with meters: pavucontrol needs a server.
    [ "$system" = alsa ] || cpu_run "$system" pavucontrol "$round" pavucontrol --tab=3
  done
done

# --- Start-up ----------------------------------------------------------------
say "start-up, $starts runs each"
for system in "${systems[@]}"; do
  new_server "$system"
  client_env "$system" "$server"
  : >"$work/start-$system-program.txt"
  [ "$system" = alsa ] || : >"$work/start-$system-pavucontrol.txt"
  for _ in $(seq "$starts"); do
    rm -f "$work/program/mixerinfo.txt"
    env "${client_env[@]}" "$build/bench/bench_window_watch" \
      "Velmora Microphone Setup Utility" "$program" \
      >>"$work/start-$system-program.txt" 2>>"$work/program-$system.log"
    [ -s "$work/program/mixerinfo.txt" ] || {
      say "the program showed its window without its report on $system"
      exit 1
    }
    [ "$system" = alsa ] ||
      env "${client_env[@]}" "$build/bench/bench_window_watch" "Volume Control" \
        pavucontrol >>"$work/start-$system-pavucontrol.txt" 2>>"$work/pavucontrol-$system.log"
  done
  stop_servers
done

# --- Discovery scale ---------------------------------------------------------
say "discovery on cards of 10 to 100,000 controls"
"$build/bench/bench_discovery_scale" --benchmark_filter="$discovery_filter" \
  --benchmark_out="$work/discovery.json" --benchmark_out_format=json >/dev/null

/usr/bin/python3 "$root/bench/results.py" "$work" "$results"
# The raw figures stay next to the build for a closer look.
rm -rf "$build/bench-figures"
mkdir -p "$build/bench-figures"
cp "$work"/*.json "$work"/*.txt "$work"/*.log "$build/bench-figures/" 2>/dev/null || true
say "wrote $results"
