# shellcheck shell=sh
# Sourced by scripts/private-pulse.sh and scripts/private-pipewire.sh when
# VELMORA_SAVED_CARD names a saved card (an `alsactl store` file, such as
# those of tests/alsa/cards): the server's own ALSA card code then reads that
# card as card 0, through the test control plugin, instead of the test
# devices. Nothing touches a real sound card:
#   - ctl hw, default and sysdefault are the plugin serving the file;
#   - the card's PCMs (hw, front, default) are ALSA's pulse plugin on a
#     PulseAudio daemon of the card's own (scripts/private-pulse.sh, in
#     "$dir/pcm"): what the card plays goes into its null sink, and what the
#     card's converters record is its 440 Hz tone;
#   - libasound's card lookups, which open /dev/snd/controlC0 themselves,
#     are answered through ctl hw:0 (tests/alsa/card_lookup_preload.cpp).
# It models no plug events and no use-case configurations.
# VELMORA_SAVED_CARD_ID picks a `state.<id>` block of a file of several;
# the plugins are taken from VELMORA_BUILD_DIR (default: build).
# Needs `dir`, the server's folder, and `say`.
# shellcheck disable=SC2154 # dir and say come from the sourcing script

saved_card=${VELMORA_SAVED_CARD:-}

# Starts the card's PCM server and writes "$dir/asound.conf"; prints the
# environment (for env) the card's server runs in.
saved_card_start() {
  here=$(cd "$(dirname "$0")" && pwd)
  libs=${VELMORA_BUILD_DIR:-$here/../build}/tests/alsa
  for lib in libasound_module_ctl_velmora_server.so libvelmora_card_lookup.so; do
    [ -f "$libs/$lib" ] || { say "build first: scripts/build.sh (no $libs/$lib)"; return 1; }
  done
  [ -f "$saved_card" ] || { say "no such saved card: $saved_card"; return 1; }
  saved_card=$(realpath "$saved_card")
  setting=$(VELMORA_SAVED_CARD='' VELMORA_DEVICE_PREFIX=velmora_card \
    VELMORA_PULSE_DIR="$dir/pcm" "$here/private-pulse.sh" start) || return 1
  pcm_server=$(eval "$setting" && echo "$PULSE_SERVER")
  card="\"$saved_card\""
  [ -z "${VELMORA_SAVED_CARD_ID:-}" ] || card="$card card \"$VELMORA_SAVED_CARD_ID\""
  cat >"$dir/asound.conf" <<CONF
ctl_type.velmora_test { lib "$libs/libasound_module_ctl_velmora_server.so" }
ctl.hw { @args [ CARD ] @args.CARD { type string default "0" } type velmora_test state $card }
ctl.sysdefault { @args [ CARD ] @args.CARD { type string default "0" } type velmora_test state $card }
ctl.default { type velmora_test state $card }
pcm.hw {
  @args [ CARD DEV SUBDEV ]
  @args.CARD { type string default "0" }
  @args.DEV { type integer default 0 }
  @args.SUBDEV { type integer default -1 }
  type pulse server "$pcm_server"
}
pcm.front { @args [ CARD ] @args.CARD { type string default "0" } type pulse server "$pcm_server" }
pcm.default { type pulse server "$pcm_server" }
CONF
  echo "ALSA_CONFIG_PATH=$dir/asound.conf LD_PRELOAD=$libs/libvelmora_card_lookup.so"
}

saved_card_stop() {
  [ -d "$dir/pcm" ] || return 0
  VELMORA_PULSE_DIR="$dir/pcm" "$(cd "$(dirname "$0")" && pwd)/private-pulse.sh" stop || true
}
