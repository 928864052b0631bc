// The back end over one connection: the mixer as mixer_map.h lays it out,
// with values from the server cache and the level meters, and the wave
// devices as record and playback streams on the default source and sink.
#include "platform/pulse/pulse_backend.h"

#include <pulse/error.h>
#include <pulse/volume.h>

#include <algorithm>

#include "platform/pulse/connection.h"
#include "platform/pulse/mixer_map.h"
#include "platform/pulse/peak_meter.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_cache.h"
#include "platform/pulse/server_errors.h"
#include "platform/pulse/text_fields.h"
#include "platform/pulse/wave_caps.h"
#include "platform/pulse/wave_in.h"
#include "platform/pulse/wave_out.h"

namespace platform::pulse {
namespace {

constexpr const char* kClientName = "Velmora Microphone Setup Utility";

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
  explicit PulseBackend(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)), cache_(*connection_) {}

  ~PulseBackend() override {
    LoopLock lock(*connection_);
    speakersMeter_.close();
    playbackMeter_.close();
    recordingMeter_.close();
    connection_->disconnect();  // no callback of the cache runs after this
  }

  bool start(Deadline deadline) { return cache_.start(deadline); }

  // --- mixer

  UINT mixerCount() override { return 1; }

  MMRESULT mixerCaps(UINT device, MIXERCAPS& caps) override {
    if (MMRESULT result = checkMixer(device, "to describe itself")) return result;
    const std::shared_ptr<const Snapshot> snapshot = cache_.snapshot();
    caps = MIXERCAPS{};
    caps.vDriverVersion = VersionOf(*snapshot);
    CopyName(snapshot->serverName, caps.szPname);
    caps.fdwSupport = 0;
    caps.cDestinations = DestinationCount(*snapshot);
    return MMSYSERR_NOERROR;
  }

  MMRESULT lineInfo(UINT device, DWORD query, MIXERLINE& line) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    return LineInfo(*cache_.snapshot(), query, line);
  }

  MMRESULT lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    return LineControls(*cache_.snapshot(), lineId, controls);
  }

  MMRESULT getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    const std::shared_ptr<const Snapshot> snapshot = cache_.snapshot();
    MeterLevels levels;
    if (IsMeter(controlId)) levels = readMeter(static_cast<Control>(controlId), *snapshot);
    return ReadValues(*snapshot, levels, controlId, channels, items, values);
  }

  MMRESULT getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    return ReadListText(*cache_.snapshot(), controlId, channels, items, texts);
  }

  MMRESULT setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<const LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to change a mixer setting")) return result;
    const std::shared_ptr<const Snapshot> snapshot = cache_.snapshot();
    Change change;
    if (MMRESULT result = PlanWrite(*snapshot, controlId, channels, items, values, change)) {
      return result;
    }
    const int error = carryOut(change, snapshot->playback);
    if (error != PA_OK) return errors_.fromServer(error, "to change a mixer setting");
    cache_.update([&change](Snapshot& next) { Apply(change, next); });
    return MMSYSERR_NOERROR;
  }

  // --- wave devices

  UINT waveInCount() override { return cache_.snapshot()->source ? 1 : 0; }
  UINT waveOutCount() override { return cache_.snapshot()->sink ? 1 : 0; }

  MMRESULT waveInCaps(UINT device, WAVEINCAPS& caps) override {
    const std::shared_ptr<const Snapshot> snapshot = cache_.snapshot();
    if (device != 0 || !snapshot->source) return MMSYSERR_BADDEVICEID;
    FillCaps(*snapshot, *snapshot->source, caps);
    return MMSYSERR_NOERROR;
  }

  MMRESULT waveOutCaps(UINT device, WAVEOUTCAPS& caps) override {
    const std::shared_ptr<const Snapshot> snapshot = cache_.snapshot();
    if (device != 0 || !snapshot->sink) return MMSYSERR_BADDEVICEID;
    FillCaps(*snapshot, *snapshot->sink, caps);
    return MMSYSERR_NOERROR;
  }

  MMRESULT openWaveIn(UINT device, const WAVEFORMATEX& format,
                      std::unique_ptr<WaveInStream>& stream) override {
    if (device != 0 || !cache_.snapshot()->source) return MMSYSERR_BADDEVICEID;
    StreamFormat spec;
    if (!StreamFormatOf(format, spec)) return WAVERR_BADFORMAT;
    auto opened = std::make_unique<WaveIn>(*connection_, cache_, errors_, recordingHeld_);
    if (MMRESULT result = opened->open(spec)) return result;
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
  }

  MMRESULT openWaveOut(UINT device, const WAVEFORMATEX& format,
                       std::unique_ptr<WaveOutStream>& stream) override {
    if (device != 0 || !cache_.snapshot()->sink) return MMSYSERR_BADDEVICEID;
    StreamFormat spec;
    if (!StreamFormatOf(format, spec)) return WAVERR_BADFORMAT;
    auto opened =
        std::make_unique<WaveOut>(*connection_, cache_, errors_, outputInUse_, recordingHeld_);
    if (MMRESULT result = opened->open(spec)) return result;
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
  }

  std::string errorText(MMRESULT code) override { return errors_.textFor(code); }

 private:
  MMRESULT checkMixer(UINT device, const char* what) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    if (!connection_->connected()) {
      return errors_.fromServer(PA_ERR_CONNECTIONTERMINATED, what);
    }
    return MMSYSERR_NOERROR;
  }

  static const Device* PlaybackSink(const Snapshot& snapshot) {
    for (const Device& output : snapshot.outputs) {
      if (output.index == snapshot.playback.sink) return &output;
    }
    return snapshot.sink ? &*snapshot.sink : nullptr;
  }

  // Keeps the meter of `control` on the device it measures now and reads it.
  MeterLevels readMeter(Control control, const Snapshot& snapshot) {
    MeterLevels levels;
    LoopLock lock(*connection_);
    switch (control) {
      case Control::SpeakersMeter:
        if (snapshot.sink) speakersMeter_.follow(snapshot.sink->monitorSource, kNoIndex, true);
        levels.speakers = speakersMeter_.level();
        break;
      case Control::PlaybackMeter:
        // Only while this program plays: the meter listens to its stream
        // alone, on the monitor of the sink the stream plays on.
        if (const Device* sink = PlaybackSink(snapshot);
            sink != nullptr && snapshot.playback.sinkInput != kNoIndex) {
          playbackMeter_.follow(sink->monitorSource, snapshot.playback.sinkInput, true);
        } else {
          playbackMeter_.close();
        }
        levels.playback = playbackMeter_.level();
        break;
      case Control::RecordingMeter:
        if (snapshot.source) recordingMeter_.follow(snapshot.source->name, kNoIndex, false);
        levels.recording = recordingMeter_.level();
        break;
      default:
        break;
    }
    return levels;
  }

  // Sends one change to the server and waits for its answer; PA_OK or the
  // server's error.
  int carryOut(const Change& change, const Playback& playback) {
    pa_context* context = connection_->context();
    const pa_cvolume volume = VolumeOf(change.volume);
    switch (change.kind) {
      case Change::Kind::None:
        return PA_OK;
      case Change::Kind::SinkVolume:
        return connection_->run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_volume_by_name(context, change.device.c_str(), &volume, done,
                                                    reply);
        });
      case Change::Kind::SinkMute:
        return connection_->run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_mute_by_name(context, change.device.c_str(), change.mute, done,
                                                  reply);
        });
      case Change::Kind::SourceVolume:
        return connection_->run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_source_volume_by_name(context, change.device.c_str(), &volume, done,
                                                      reply);
        });
      case Change::Kind::PlaybackVolume: {
        if (playback.sinkInput == kNoIndex) return PA_OK;  // kept for the next stream
        pa_cvolume streamVolume;
        pa_cvolume_set(&streamVolume, playback.channels, change.volume.at(0));
        return connection_->run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_input_volume(context, playback.sinkInput, &streamVolume, done,
                                                  reply);
        });
      }
      case Change::Kind::PlaybackMute:
        if (playback.sinkInput == kNoIndex) return PA_OK;  // kept for the next stream
        return connection_->run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_sink_input_mute(context, playback.sinkInput, change.mute, done,
                                                reply);
        });
      case Change::Kind::SourcePort:
        return connection_->run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_source_port_by_name(context, change.device.c_str(),
                                                    change.port.c_str(), done, reply);
        });
      case Change::Kind::DefaultSource:
        return connection_->run([&](pa_context_success_cb_t done, void* reply) {
          return pa_context_set_default_source(context, change.device.c_str(), done, reply);
        });
    }
    return PA_ERR_NOTSUPPORTED;
  }

  std::unique_ptr<Connection> connection_;  // first in, last out
  ErrorTexts errors_;
  ServerCache cache_;
  PeakMeter speakersMeter_{*connection_, "speakers"};
  PeakMeter playbackMeter_{*connection_, "microphone test playback"};
  PeakMeter recordingMeter_{*connection_, "microphone"};
  std::atomic<bool> outputInUse_{false};
  // The sound the recording holds for its next buffer, in microseconds.
  std::atomic<std::uint64_t> recordingHeld_{0};
};

}  // namespace

std::unique_ptr<platform::Backend> Connect() {
  const Deadline deadline = ReplyDeadline();
  std::unique_ptr<Connection> connection = Connection::Open(kClientName, deadline);
  if (!connection) return nullptr;
  auto backend = std::make_unique<PulseBackend>(std::move(connection));
  if (!backend->start(deadline)) return nullptr;
  return backend;
}

}  // namespace platform::pulse
