#!/usr/bin/env bash
# Runs every benchmark on private PulseAudio servers and a virtual display,
# next to the tools people already use, and writes the table of figures.
#
#   bench/run.sh          the full run (about 10 minutes); writes bench/RESULTS.md
#   bench/run.sh --quick  a short run that only checks the benchmarks still
#                         work (CI); writes build-bench/RESULTS-quick.md.
#                         It builds only the program and the benchmarks, so
#                         it can reuse a test build's folder
#                         (VELMORA_BENCH_BUILD_DIR=build), as CI does.
#
# Figures:
#   loopback latency  a click train into the microphone, the speakers
#                     recorded in the same stream, each click matched;
#                     next to `parec | pacat` and the server's module-loopback
#   CPU and memory    process and sound-server CPU over a run of the loopback
#                     test with both meters; next to pavucontrol with its meters
#   start-up          exec to the window on the display (report written);
#                     next to pavucontrol
#   discovery scale   the walk and the report on virtual cards of 10 to
#                     100,000 controls
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh" bench
if [ "${1:-}" = --quick ]; then
  latency_seconds=15 cpu_seconds=5 starts=3 discovery_filter='BM_Discovery/(10|1000)$'
  results=$build/RESULTS-quick.md
  VELMORA_BUILD_DIR=$build VELMORA_CMAKE_ARGS="-DVELMORA_BUILD_BENCH=ON" "$root/scripts/build.sh" \
    --target velmora-mic-setup bench_discovery_scale bench_window_watch
else
  latency_seconds=300 cpu_seconds=60 starts=20 discovery_filter='BM_Discovery'
  results=$root/bench/RESULTS.md
  VELMORA_BUILD_DIR=$build VELMORA_CMAKE_ARGS="-DVELMORA_BUILD_BENCH=ON -DVELMORA_BUILD_TESTS=OFF" \
    "$root/scripts/build.sh"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
servers=()
xvfb=
cleanup() {
  for dir in "${servers[@]}"; do
    VELMORA_PULSE_DIR=$dir "$root/scripts/private-pulse.sh" stop || true
  done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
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
export VELMORA_AUDIO=pulse VELMORA_MESSAGEBOX=stderr

# --- Private servers ---------------------------------------------------------
# Each server gets a stereo bus: its left channel is the microphone (a
# click player writes there), its right channel is the speakers. Recording
# the bus's monitor gives both in one stream, on one clock.
new_server() {
  local setting
  setting=$(env -u VELMORA_PULSE_DIR "$root/scripts/private-pulse.sh" start)
  eval "$setting"
  server=$PULSE_SERVER
  server_pid=$(cat "$VELMORA_PULSE_DIR/pid")
  servers+=("$VELMORA_PULSE_DIR")
  unset PULSE_SERVER VELMORA_PULSE_DIR
  local pa=(env PULSE_SERVER="$server" pactl)
  # The test server's own inputs go, so "Microphone" means the bus.
  "${pa[@]}" list short modules |
    awk '/source_name=velmora_(microphone|line_in)/ {print $1}' |
    while read -r module; do "${pa[@]}" unload-module "$module"; done
  "${pa[@]}" load-module module-null-sink sink_name=bench_bus rate=44100 channels=2 \
    channel_map=front-left,front-right sink_properties=device.description=Bus >/dev/null
  "${pa[@]}" load-module module-remap-source source_name=bench_mic master=bench_bus.monitor \
    channels=1 master_channel_map=front-left channel_map=mono remix=no \
    source_properties=device.description=Microphone >/dev/null
  "${pa[@]}" load-module module-remap-sink sink_name=bench_speakers master=bench_bus \
    channels=1 master_channel_map=front-right channel_map=mono remix=no \
    sink_properties=device.description=Bench-Speakers >/dev/null
  "${pa[@]}" set-default-source bench_mic
  "${pa[@]}" set-default-sink bench_speakers
}

clicks=$work/clicks.raw
/usr/bin/python3 "$root/bench/clicks.py" make "$((latency_seconds > cpu_seconds ? latency_seconds : cpu_seconds + 10))" "$clicks"

# --- Loopback latency: three systems at once, each on its own server ---------
# $1: name, $2: server; the system under test runs while the clicks play.
latency_run() {
  local name=$1 s=$2 recorder system=
  PULSE_SERVER=$s parec -d bench_bus.monitor --format=s16le --rate=44100 --channels=2 --raw \
    >"$work/$name.raw" &
  recorder=$!
  case $name in
    program)
      PULSE_SERVER=$s "$program" 2>>"$work/program.log" &
      system=$!
      ;;
    pipe)
      PULSE_SERVER=$s sh -c 'parec -d bench_mic --format=u8 --rate=22050 --channels=1 --raw |
        pacat -d bench_speakers --format=u8 --rate=22050 --channels=1 --raw' &
      system=$!
      ;;
    module)
      PULSE_SERVER=$s pactl load-module module-loopback source=bench_mic sink=bench_speakers >/dev/null
      ;;
  esac
  sleep 2
  PULSE_SERVER=$s timeout $((latency_seconds + 5)) pacat -d bench_bus --format=s16le --rate=44100 \
    --channels=2 --raw <(head -c $((latency_seconds * 44100 * 4)) "$clicks")
  sleep 1
  if [ -n "$system" ]; then pkill -TERM -P "$system" 2>/dev/null || true; kill "$system" 2>/dev/null || true; wait "$system" 2>/dev/null || true; fi
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  /usr/bin/python3 "$root/bench/clicks.py" analyse "$work/$name.raw" >"$work/latency-$name.json"
  rm -f "$work/$name.raw"
}

say "loopback latency over $latency_seconds s (the program, parec | pacat, module-loopback)"
pids=()
for name in program pipe module; do
  new_server
  latency_run "$name" "$server" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# --- CPU and memory ----------------------------------------------------------
# $1: name, then the command. Prints "<process cpu s> <server cpu s> <peak kB>".
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
cpu_run() {
  local name=$1
  shift
  new_server
  PULSE_SERVER=$server pacat -d bench_bus --format=s16le --rate=44100 --channels=2 --raw "$clicks" &
  local player=$!
  PULSE_SERVER=$server "$@" 2>>"$work/$name.log" &
  local pid=$!
  sleep 3
  local p0 s0 p1 s1
  p0=$(cpu_of "$pid") s0=$(cpu_of "$server_pid")
  sleep "$cpu_seconds"
  p1=$(cpu_of "$pid") s1=$(cpu_of "$server_pid")
  local peak
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid" "$player"
  wait "$pid" "$player" 2>/dev/null || true
  echo "{\"seconds\": $cpu_seconds, \"ticks_per_second\": $ticks, \"process_ticks\": $((p1 - p0)),"\
    "\"server_ticks\": $((s1 - s0)), \"peak_kb\": $peak}" >"$work/cpu-$name.json"
}
say "CPU and memory over $cpu_seconds s"
cpu_run program "$program"
cpu_run pavucontrol pavucontrol --tab=3

# --- Start-up ----------------------------------------------------------------
say "start-up, $starts runs each"
new_server
: >"$work/start-program.txt"
: >"$work/start-pavucontrol.txt"
for _ in $(seq "$starts"); do
  rm -f "$work/program/mixerinfo.txt"
  PULSE_SERVER=$server "$build/bench/bench_window_watch" "Velmora Microphone Setup Utility" \
    "$program" >>"$work/start-program.txt" 2>>"$work/program.log"
  [ -s "$work/program/mixerinfo.txt" ] || { say "the program showed its window without its report"; exit 1; }
  PULSE_SERVER=$server "$build/bench/bench_window_watch" "Volume Control" \
    pavucontrol >>"$work/start-pavucontrol.txt" 2>>"$work/pavucontrol.log"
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
