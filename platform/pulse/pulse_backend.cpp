// The back end over a session with the server: the mixer as mixer_map.h
// lays it out, with values from the server cache and the level meters, and
// the wave devices as record and playback streams on the default source and
// sink. When the server goes away and comes back (a restarted
// pipewire-pulse, say), the back end connects again, as desktop volume
// controls do; streams opened before stay on the lost session and fail.
#include "platform/pulse/pulse_backend.h"

#include <pulse/error.h>
#include <pulse/volume.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/pulse/connection.h"
#include "platform/pulse/mixer_map.h"
#include "platform/pulse/own_levels.h"
#include "platform/pulse/peak_meter.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_errors.h"
#include "platform/pulse/server_session.h"
#include "platform/pulse/text_fields.h"
#include "platform/pulse/wave_caps.h"
#include "platform/pulse/wave_in.h"
#include "platform/pulse/wave_out.h"

namespace platform::pulse {
namespace {

constexpr const char* kClientName = "Velmora Microphone Setup Utility";
// How often a lost server is looked for again.
constexpr std::chrono::milliseconds kReconnectEvery{500};

bool SameDefaults(const Snapshot& a, const Snapshot& b) {
  const auto name = [](const std::optional<Device>& device) {
    return device ? std::optional<std::string>(device->name) : std::nullopt;
  };
  return name(a.sink) == name(b.sink) && name(a.source) == name(b.source);
}

pa_cvolume VolumeOf(const std::vector<std::uint32_t>& volume) {
  pa_cvolume result;
  pa_cvolume_init(&result);
  result.channels =
      static_cast<std::uint8_t>(std::min<std::size_t>(volume.size(), PA_CHANNELS_MAX));
  std::copy_n(volume.begin(), result.channels, result.values);
  return result;
}

class PulseBackend final : public Backend {
 public:
  explicit PulseBackend(std::unique_ptr<Session> session) : session_(std::move(session)) {}

  // --- mixer

  UINT mixerCount() override { return 1; }

  MMRESULT mixerCaps(UINT device, MIXERCAPS& caps) override {
    if (MMRESULT result = checkMixer(device, "to describe itself")) return result;
    const std::shared_ptr<const Snapshot> snapshot = session_->cache.snapshot();
    caps = MIXERCAPS{};
    caps.vDriverVersion = VersionOf(*snapshot);
    CopyName(snapshot->serverName, caps.szPname);
    caps.fdwSupport = 0;
    caps.cDestinations = DestinationCount(*snapshot);
    return MMSYSERR_NOERROR;
  }

  MMRESULT lineInfo(UINT device, DWORD query, MIXERLINE& line) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    return LineInfo(*session_->cache.snapshot(), query, line);
  }

  MMRESULT lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    return LineControls(*session_->cache.snapshot(), lineId, controls);
  }

  MMRESULT getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    const std::shared_ptr<const Snapshot> snapshot = session_->cache.snapshot();
    MeterLevels levels;
    if (IsMeter(controlId)) levels = readMeter(static_cast<Control>(controlId), *snapshot);
    return ReadValues(*snapshot, levels, controlId, channels, items, values);
  }

  MMRESULT getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    return ReadListText(*session_->cache.snapshot(), controlId, channels, items, texts);
  }

  MMRESULT setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<const LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to change a mixer setting")) return result;
    const std::shared_ptr<const Snapshot> snapshot = session_->cache.snapshot();
    Change change;
    if (MMRESULT result = PlanWrite(*snapshot, controlId, channels, items, values, change)) {
      return result;
    }
    const int error = carryOut(change, snapshot->playback);
    if (error != PA_OK) return errors_.fromServer(error, "to change a mixer setting");
    session_->cache.update([&change](Snapshot& next) { Apply(change, next); });
    return MMSYSERR_NOERROR;
  }

  // --- wave devices

  UINT waveInCount() override { return live().cache.snapshot()->source ? 1 : 0; }
  UINT waveOutCount() override { return live().cache.snapshot()->sink ? 1 : 0; }

  MMRESULT waveInCaps(UINT device, WAVEINCAPS& caps) override {
    const std::shared_ptr<const Snapshot> snapshot = live().cache.snapshot();
    if (device != 0 || !snapshot->source) return MMSYSERR_BADDEVICEID;
    FillCaps(*snapshot, *snapshot->source, caps);
    return MMSYSERR_NOERROR;
  }

  MMRESULT waveOutCaps(UINT device, WAVEOUTCAPS& caps) override {
    const std::shared_ptr<const Snapshot> snapshot = live().cache.snapshot();
    if (device != 0 || !snapshot->sink) return MMSYSERR_BADDEVICEID;
    FillCaps(*snapshot, *snapshot->sink, caps);
    return MMSYSERR_NOERROR;
  }

  MMRESULT openWaveIn(UINT device, const WAVEFORMATEX& format,
                      std::unique_ptr<WaveInStream>& stream) override {
    Session& session = live();
    if (device != 0 || !session.cache.snapshot()->source) return MMSYSERR_BADDEVICEID;
    StreamFormat spec;
    if (!StreamFormatOf(format, spec)) return WAVERR_BADFORMAT;
    auto opened = std::make_unique<WaveIn>(*session.connection, session.cache, errors_,
                                           recordingHeld_, ownLevels_);
    if (MMRESULT result = opened->open(spec)) return result;
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
  }

  MMRESULT openWaveOut(UINT device, const WAVEFORMATEX& format,
                       std::unique_ptr<WaveOutStream>& stream) override {
    Session& session = live();
    const std::shared_ptr<const Snapshot> snapshot = session.cache.snapshot();
    if (device != 0 || !snapshot->sink) return MMSYSERR_BADDEVICEID;
    StreamFormat spec;
    if (!StreamFormatOf(format, spec)) return WAVERR_BADFORMAT;
    auto opened = std::make_unique<WaveOut>(*session.connection, session.cache, errors_,
                                            outputInUse_, recordingHeld_,
                                            WaveOut::LeadFor(snapshot->serverName), ownLevels_);
    if (MMRESULT result = opened->open(spec)) return result;
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
  }

  // Only the live session: streams left on a lost one read as sound comes.
  void catchUp() override { session_->connection->loop().catchUp(); }

  std::string errorText(MMRESULT code) override { return errors_.textFor(code); }

 private:
  MMRESULT checkMixer(UINT device, const char* what) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    if (!live().connection->connected()) {
      return errors_.fromServer(PA_ERR_CONNECTIONTERMINATED, what);
    }
    return MMSYSERR_NOERROR;
  }

  // The session to serve a call with. Once the server has gone away, a new
  // connection is tried now and then; it takes over when the server's
  // default sink and source are the ones the lost session knew, so that
  // every control id means what it meant, with the wave volume and mute the
  // program set. Else the calls go on failing.
  Session& live() {
    if (session_->connection->connected()) return *session_;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAttempt_) return *session_;
    nextAttempt_ = now + kReconnectEvery;
    std::unique_ptr<Session> fresh = Session::Open(kClientName, ReplyDeadline());
    if (!fresh) return *session_;
    const std::shared_ptr<const Snapshot> lost = session_->cache.snapshot();
    if (!SameDefaults(*lost, *fresh->cache.snapshot())) return *session_;
    fresh->cache.update([&lost](Snapshot& next) {
      next.playback.volume = lost->playback.volume;
      next.playback.mute = lost->playback.mute;
      next.playback.volumeKnown = lost->playback.volumeKnown;
      next.playback.muteKnown = lost->playback.muteKnown;
    });
    // Streams opened on the lost session still use it until they close.
    lost_.push_back(std::move(session_));
    session_ = std::move(fresh);
    return *session_;
  }

  // A level of the program's playback as its stream's volume and mute
  // leave it.
  static LONG AtPlaybackVolume(LONG level, const Playback& playback) {
    if (playback.mute) return 0;
    return static_cast<LONG>(std::lround(level * pa_sw_volume_to_linear(playback.volume)));
  }

  // Keeps the meter of `control` on the device it measures now and reads it.
  // The loop's lock is taken only where a peak-detect stream may open or
  // close; the program's own levels keep their own lock.
  MeterLevels readMeter(Control control, const Snapshot& snapshot) {
    MeterLevels levels;
    const auto now = std::chrono::steady_clock::now();
    Session& s = *session_;
    switch (control) {
      case Control::SpeakersMeter: {
        LoopLock lock(*s.connection);
        if (snapshot.sink) s.speakersMeter.follow(snapshot.sink->monitorSource, true);
        levels.speakers = s.speakersMeter.level();
        break;
      }
      case Control::PlaybackMeter:
        // Only while this program plays: what its stream plays, at the
        // stream's volume.
        levels.playback = AtPlaybackVolume(ownLevels_.playback(now).value_or(0), snapshot.playback);
        break;
      case Control::RecordingMeter: {
        if (!snapshot.source) break;
        const std::optional<LONG> own = ownLevels_.recording(snapshot.source->name, now);
        LoopLock lock(*s.connection);
        if (own) {
          s.recordingMeter.close();
          levels.recording = *own;
        } else {
          s.recordingMeter.follow(snapshot.source->name, false);
          levels.recording = s.recordingMeter.level();
        }
        break;
      }
      default:
        break;
    }
    return levels;
  }

  // Sends one change to the server and waits for its answer; PA_OK or the
  // server's error.
  int carryOut(const Change& change, const Playback& playback) {
    Connection& connection = *session_->connection;
    pa_context* context = connection.context();
    const pa_cvolume volume = VolumeOf(change.volume);
    switch (change.kind) {
      case Change::Kind::None:
        return PA_OK;
      case Change::Kind::SinkVolume:
        return connection.run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_volume_by_name(context, change.device.c_str(), &volume, done,
                                                    reply);
        });
      case Change::Kind::SinkMute:
        return connection.run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_mute_by_name(context, change.device.c_str(), change.mute, done,
                                                  reply);
        });
      case Change::Kind::SourceVolume:
        return connection.run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_source_volume_by_name(context, change.device.c_str(), &volume, done,
                                                      reply);
        });
      case Change::Kind::PlaybackVolume: {
        if (playback.sinkInput == kNoIndex) return PA_OK;  // kept for the next stream
        pa_cvolume streamVolume;
        pa_cvolume_set(&streamVolume, playback.channels, change.volume.at(0));
        return connection.run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_input_volume(context, playback.sinkInput, &streamVolume, done,
                                                  reply);
        });
      }
      case Change::Kind::PlaybackMute:
        if (playback.sinkInput == kNoIndex) return PA_OK;  // kept for the next stream
        return connection.run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_input_mute(context, playback.sinkInput, change.mute, done,
                                                reply);
        });
      case Change::Kind::SourcePort:
        return connection.run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_source_port_by_name(context, change.device.c_str(),
                                                    change.port.c_str(), done, reply);
        });
      case Change::Kind::DefaultSource:
        return connection.run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_default_source(context, change.device.c_str(), done, reply);
        });
    }
    return PA_ERR_NOTSUPPORTED;
  }

  // Declared first, destroyed last: the sessions' streams use them.
  ErrorTexts errors_;
  std::atomic<bool> outputInUse_{false};
  // The sound the recording holds for its next buffer, in microseconds.
  std::atomic<std::uint64_t> recordingHeld_{0};
  OwnLevels ownLevels_;
  std::vector<std::unique_ptr<Session>> lost_;
  std::unique_ptr<Session> session_;
  std::chrono::steady_clock::time_point nextAttempt_{};
};

}  // namespace

std::unique_ptr<platform::Backend> Connect() {
  std::unique_ptr<Session> session = Session::Open(kClientName, ReplyDeadline());
  if (!session) return nullptr;
  return std::make_unique<PulseBackend>(std::move(session));
}

}  // namespace platform::pulse
