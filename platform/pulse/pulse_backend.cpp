// The back end over a session with the server: the mixer as mixer_map.h
// lays it out (once per snapshot), with values from the server cache and the level meters, and
// the wave devices as record and playback streams on the default source and
// sink. When the server goes away and comes back (a restarted
// pipewire-pulse, say), the back end connects again, as desktop volume
// controls do, and takes the server over whatever devices it has now;
// streams opened before stay on the lost session and fail, and the lost
// session goes once the last of them is closed.
#include "platform/pulse/pulse_backend.h"

#include <pulse/error.h>
#include <pulse/volume.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/heard_level.h"
#include "platform/piece_gauge.h"
#include "platform/pulse/connection.h"
#include "platform/pulse/mixer_map.h"
#include "platform/pulse/peak_meter.h"
#include "platform/pulse/reconnector.h"
#include "platform/pulse/recording_level.h"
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

pa_cvolume VolumeOf(const std::vector<std::uint32_t>& volume) {
  pa_cvolume result;
  pa_cvolume_init(&result);
  result.channels =
      static_cast<std::uint8_t>(std::min<std::size_t>(volume.size(), PA_CHANNELS_MAX));
  std::copy_n(volume.begin(), result.channels, result.values);
  return result;
}

// A stream that keeps the session it was opened on for as long as it lives.
// The session is declared first, so it goes after the stream.
class SessionWaveIn final : public WaveInStream {
 public:
  SessionWaveIn(std::shared_ptr<Session> session, std::unique_ptr<WaveIn> stream)
      : session_(std::move(session)), stream_(std::move(stream)) {}
  MMRESULT addBuffer(WAVEHDR* header) override { return stream_->addBuffer(header); }
  MMRESULT start() override { return stream_->start(); }
  MMRESULT stop() override { return stream_->stop(); }
  MMRESULT reset() override { return stream_->reset(); }
  bool hasQueuedBuffers() override { return stream_->hasQueuedBuffers(); }
  MMRESULT caps(WAVEINCAPS& caps) override { return stream_->caps(caps); }
  MMRESULT prepare(WAVEHDR* header) override { return stream_->prepare(header); }
  MMRESULT unprepare(WAVEHDR* header) override { return stream_->unprepare(header); }

 private:
  std::shared_ptr<Session> session_;
  std::unique_ptr<WaveIn> stream_;
};

class SessionWaveOut final : public WaveOutStream {
 public:
  SessionWaveOut(std::shared_ptr<Session> session, std::unique_ptr<WaveOut> stream)
      : session_(std::move(session)), stream_(std::move(stream)) {}
  MMRESULT write(WAVEHDR* header) override { return stream_->write(header); }
  MMRESULT reset() override { return stream_->reset(); }
  bool hasQueuedBuffers() override { return stream_->hasQueuedBuffers(); }
  MMRESULT caps(WAVEOUTCAPS& caps) override { return stream_->caps(caps); }
  MMRESULT prepare(WAVEHDR* header) override { return stream_->prepare(header); }
  MMRESULT unprepare(WAVEHDR* header) override { return stream_->unprepare(header); }

 private:
  std::shared_ptr<Session> session_;
  std::unique_ptr<WaveOut> stream_;
};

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
    caps.cDestinations = view()->layout().destinationCount();
    return MMSYSERR_NOERROR;
  }

  MMRESULT lineInfo(UINT device, DWORD query, MIXERLINE& line) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    return LineInfo(view()->layout(), query, line);
  }

  MMRESULT lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) override {
    if (MMRESULT result = checkMixer(device, "to describe its mixer")) return result;
    return LineControls(view()->layout(), lineId, controls);
  }

  MMRESULT getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    Session& session = *session_;
    const std::shared_ptr<const ServerView> view = this->view();
    const Snapshot& snapshot = view->snapshot();
    session.hadSink = session.hadSink || snapshot.sink.has_value();
    session.hadSource = session.hadSource || snapshot.source.has_value();
    MeterLevels levels;
    if (IsMeter(controlId)) {
      // A meter reads silence while its device is gone for a moment (the
      // server switching its default), but fails on a server that has had
      // no such device since the back end connected to it: a server that
      // came back without one.
      const bool onSource = static_cast<Control>(controlId) == Control::RecordingMeter;
      if (!(onSource ? session.hadSource : session.hadSink)) return MIXERR_INVALCONTROL;
      levels = readMeter(static_cast<Control>(controlId), snapshot);
    }
    return ReadValues(*view, levels, controlId, channels, items, values);
  }

  MMRESULT getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) override {
    if (MMRESULT result = checkMixer(device, "to read a mixer setting")) return result;
    return ReadListText(view()->layout(), controlId, channels, items, texts);
  }

  MMRESULT setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                            std::span<const LONG> values) override {
    if (MMRESULT result = checkMixer(device, "to change a mixer setting")) return result;
    const std::shared_ptr<const ServerView> view = this->view();
    Change change;
    if (MMRESULT result = PlanWrite(*view, controlId, channels, items, values, change)) {
      return result;
    }
    int error = carryOut(change, view->snapshot().playback);
    if (error == PA_OK && !change.unmute.empty()) error = unmute(change.unmute);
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
                                           recordingHeld_, recordingPieces_, recordingLevel_);
    if (MMRESULT result = opened->open(spec)) return result;
    stream = std::make_unique<SessionWaveIn>(session_, std::move(opened));
    return MMSYSERR_NOERROR;
  }

  MMRESULT openWaveOut(UINT device, const WAVEFORMATEX& format,
                       std::unique_ptr<WaveOutStream>& stream) override {
    Session& session = live();
    const std::shared_ptr<const Snapshot> snapshot = session.cache.snapshot();
    if (device != 0 || !snapshot->sink) return MMSYSERR_BADDEVICEID;
    StreamFormat spec;
    if (!StreamFormatOf(format, spec)) return WAVERR_BADFORMAT;
    auto opened =
        std::make_unique<WaveOut>(*session.connection, session.cache, errors_, outputInUse_,
                                  recordingHeld_, recordingPieces_, heardLevel_);
    if (MMRESULT result = opened->open(spec)) return result;
    stream = std::make_unique<SessionWaveOut>(session_, std::move(opened));
    return MMSYSERR_NOERROR;
  }

  // Only the live session: streams left on a lost one read as sound comes.
  void catchUp() override { session_->connection->loop().catchUp(); }

  std::string errorText(MMRESULT code) override { return errors_.textFor(code); }

 private:
  // The live session's latest snapshot as the mixer lays it out, once per
  // snapshot.
  std::shared_ptr<const ServerView> view() {
    std::shared_ptr<const Snapshot> snapshot = session_->cache.snapshot();
    std::lock_guard<std::mutex> lock(viewMutex_);
    if (!view_ || view_->shared() != snapshot) {
      view_ = std::make_shared<const ServerView>(std::move(snapshot));
    }
    return view_;
  }

  MMRESULT checkMixer(UINT device, const char* what) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    if (!live().connection->connected()) {
      return errors_.fromServer(PA_ERR_CONNECTIONTERMINATED, what);
    }
    return MMSYSERR_NOERROR;
  }

  // The session to serve a call with. Once the server has gone away, a new
  // connection is looked for now and then on a thread of its own
  // (reconnector.h); the session it finds takes over whatever the server's
  // devices are now, as a change of the default sink and source does while
  // the server runs: every control id stands for its role on the server's
  // defaults of now, and the wave volume and mute are those the program set.
  // Until then the calls go on failing. Streams opened on the lost session
  // keep it until they close; nothing else does.
  Session& live() {
    if (session_->connection->connected()) return *session_;
    std::unique_ptr<Session> fresh = reconnector_.take();
    if (!fresh) {
      reconnector_.request();
      return *session_;
    }
    const std::shared_ptr<const Snapshot> lost = session_->cache.snapshot();
    fresh->cache.update([&lost](Snapshot& next) {
      next.playback.volume = lost->playback.volume;
      next.playback.mute = lost->playback.mute;
      next.playback.volumeKnown = lost->playback.volumeKnown;
      next.playback.muteKnown = lost->playback.muteKnown;
    });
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
        levels.playback = AtPlaybackVolume(heardLevel_.level(now).value_or(0), snapshot.playback);
        break;
      case Control::RecordingMeter: {
        if (!snapshot.source) break;
        const std::optional<LONG> own = recordingLevel_.level(snapshot.source->name, now);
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

  int unmute(const std::string& source) {
    Connection& connection = *session_->connection;
    return connection.run([&](pa_context_success_cb_t done, void* reply) {
      return pa_context_set_source_mute_by_name(connection.context(), source.c_str(), 0, done,
                                                reply);
    });
  }

  // Declared first, destroyed last: the sessions' streams use them.
  ErrorTexts errors_;
  std::atomic<bool> outputInUse_{false};
  // The sound the recording holds for its next buffer, in microseconds.
  RecordingHold recordingHeld_;
  // The server's pieces, as the recording last measured them.
  PieceGauge recordingPieces_;
  RecordingLevel recordingLevel_;
  HeardLevel heardLevel_;
  std::shared_ptr<Session> session_;
  std::mutex viewMutex_;
  std::shared_ptr<const ServerView> view_;  // of the latest snapshot read
  Reconnector reconnector_{[] { return Session::Open(kClientName, ReplyDeadline()); },
                           timeline::kReconnectPause};
};

}  // namespace

std::unique_ptr<platform::Backend> Connect() {
  std::unique_ptr<Session> session = Session::Open(kClientName, ReplyDeadline());
  if (!session) return nullptr;
  return std::make_unique<PulseBackend>(std::move(session));
}

}  // namespace platform::pulse
