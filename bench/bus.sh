# shellcheck shell=bash
# The benchmarks' bus, sourced by run.sh and stall.sh: a stereo null sink
# whose left channel is the microphone (a click player writes there) and
# whose right channel is the speakers, so that recording its monitor gives
# both in one stream, on one clock.
#
# make_bus: on the server of PULSE_SERVER, removes the test server's own
# inputs (so "Microphone" means the bus) and makes bench_mic and
# bench_speakers the defaults. Returns 1 if the server does not take them as
# its defaults within 10 s.
make_bus() {
  pactl list short modules |
    awk '/source_name=velmora_(microphone|line_in)/ {print $1}' |
    while read -r module; do pactl unload-module "$module"; done
  pactl load-module module-null-sink sink_name=bench_bus rate=44100 channels=2 \
    channel_map=front-left,front-right sink_properties=device.description=Bus >/dev/null
  pactl load-module module-remap-source source_name=bench_mic master=bench_bus.monitor \
    channels=1 master_channel_map=front-left channel_map=mono remix=no \
    source_properties=device.description=Microphone >/dev/null
  pactl load-module module-remap-sink sink_name=bench_speakers master=bench_bus \
    channels=1 master_channel_map=front-right channel_map=mono remix=no \
    sink_properties=device.description=Bench-Speakers >/dev/null
  pactl set-default-source bench_mic
  pactl set-default-sink bench_speakers
  # On PipeWire the session manager makes the choice the default a moment
  # later.
  local tries=0
  until [ "$(pactl get-default-source)" = bench_mic ] &&
    [ "$(pactl get-default-sink)" = bench_speakers ]; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || return 1
    sleep 0.05
  done
}
