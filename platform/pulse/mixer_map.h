// How the sound server appears through the mixer interface. One mixer
// device, with
//
//   destination "speakers"  (the default sink)   volume, mute, peak meter
//     source "wave"         (this program's playback stream)
//                                                volume, mute, peak meter
//   destination "wave in"   (the default source) peak meter, recording source
//     source "microphone"   (the default source) volume
//
// The recording source list holds the default source's ports (unplugged ones
// left out), or, for a source without ports, the server's inputs; the item
// switched on by a write is chosen. Exactly one item, the microphone that is
// there, has a name that begins with "Microphone": a port that reads
// plugged, else the port the server chose (see PresentPort), or the default
// source among the inputs; choosing it also unmutes the source. There is no
// recording destination while the server has no source that can record
// (Snapshot::source). The microphone has no mute control: muting it would
// silence the capture itself, not a monitoring path.
//
// The lines and controls are the mixer interface's one layout
// (platform/mixer_layout.h), worked out once per Snapshot (ServerView),
// each control's handle its Control. Everything here is plain computation
// over a snapshot; the back end runs the resulting Change against the
// server.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/mixer_layout.h"
#include "platform/mixer_values.h"
#include "platform/multimedia.h"
#include "platform/pulse/server_snapshot.h"

namespace platform::pulse {

// Control IDs: one per role, the same on every server.
enum class Control : DWORD {
  SpeakersVolume = 1,
  SpeakersMute = 2,
  SpeakersMeter = 3,
  PlaybackVolume = 4,
  PlaybackMute = 5,
  PlaybackMeter = 6,
  RecordingMeter = 7,
  RecordingSelect = 8,
  MicrophoneVolume = 9,
};

inline constexpr DWORD kSpeakersLineId = 0xFFFF0000;
inline constexpr DWORD kWaveInLineId = 0xFFFF0001;
inline constexpr DWORD kPlaybackLineId = 0x00010000;
inline constexpr DWORD kMicrophoneLineId = 0x00010001;

inline constexpr LONG kMeterMinimum = -32768;

// 0..65535 onto 0..kNormVolume and back; server volumes above 100 % read as
// the maximum.
std::uint32_t ToServerVolume(LONG value);
LONG FromServerVolume(std::uint32_t volume);
// A peak of 0..1 (full scale) as a meter value, 0..kMeterMaximum.
LONG MeterValue(float peak);

// The items of the recording source list and the one chosen now (-1: none).
struct RecordingChoices {
  std::vector<std::string> items;    // what the list shows
  std::vector<std::string> targets;  // the port or source each item chooses
  int selected = -1;
  int present = -1;     // the microphone that is there, named "Microphone ..."
  bool byPort = false;  // items are the source's ports, else the inputs
};
RecordingChoices RecordingChoicesOf(const Snapshot& snapshot);

// The peak meters' current values, read by the back end from its meters.
struct MeterLevels {
  LONG speakers = 0;
  LONG playback = 0;
  LONG recording = 0;
};

// One snapshot of the server with its layout and recording choices: what
// every mixer call reads. The layout answers the calls on lines, controls
// and list texts.
class ServerView {
 public:
  explicit ServerView(std::shared_ptr<const Snapshot> snapshot);

  const Snapshot& snapshot() const { return *snapshot_; }
  const std::shared_ptr<const Snapshot>& shared() const { return snapshot_; }
  const MixerLayout& layout() const { return layout_; }
  const RecordingChoices& choices() const { return choices_; }

 private:
  std::shared_ptr<const Snapshot> snapshot_;
  RecordingChoices choices_;
  MixerLayout layout_;
};

bool IsMeter(DWORD controlId);
// Arguments as for Backend::getControlValues.
MMRESULT ReadValues(const ServerView& view, const MeterLevels& levels, DWORD controlId,
                    DWORD channels, DWORD items, std::span<LONG> values);

// What a value write asks of the server.
struct Change {
  enum class Kind {
    None,            // nothing but `unmute` (a list write that switched nothing on)
    SinkVolume,      // device, volume
    SinkMute,        // device, mute
    SourceVolume,    // device, volume
    PlaybackVolume,  // volume (one channel)
    PlaybackMute,    // mute
    SourcePort,      // device, port
    DefaultSource,   // device
  };
  Kind kind = Kind::None;
  std::string device;
  std::string port;
  std::vector<std::uint32_t> volume;
  bool mute = false;
  std::string unmute;  // a source to unmute as well (the microphone chosen)
};
MMRESULT PlanWrite(const ServerView& view, DWORD controlId, DWORD channels, DWORD items,
                   std::span<const LONG> values, Change& change);
// The snapshot as it is once the server has carried out `change`.
void Apply(const Change& change, Snapshot& snapshot);

}  // namespace platform::pulse
