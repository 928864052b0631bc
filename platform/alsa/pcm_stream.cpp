#include "platform/alsa/pcm_stream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/wave_timeline.h"

namespace platform::alsa {
namespace {

// In microseconds, as ALSA takes them.
unsigned Microseconds(std::chrono::milliseconds span) {
  return static_cast<unsigned>(std::chrono::microseconds(span).count());
}

// The device's name inside a string of ALSA's configuration language.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Opens `device` behind a plug plugin of its own: the user's configuration
// with one definition added, so that names like "default" or "hw:1" mean
// what they mean everywhere else.
int OpenPlug(const std::string& device, snd_pcm_stream_t stream, snd_pcm_t*& pcm) {
  snd_config_t* top = nullptr;
  int error = snd_config_update_ref(&top);
  if (error < 0) return error;
  snd_config_t* config = nullptr;
  error = snd_config_copy(&config, top);
  snd_config_unref(top);
  if (error < 0) return error;
  const std::string definition =
      "pcm.velmora_plug { type plug slave.pcm " + Quoted(device) + " }\n";
  snd_input_t* input = nullptr;
  error = snd_input_buffer_open(&input, definition.data(), static_cast<ssize_t>(definition.size()));
  if (error >= 0) {
    error = snd_config_load(config, input);
    snd_input_close(input);
  }
  if (error >= 0) {
    error = snd_pcm_open_lconf(&pcm, "velmora_plug", stream, SND_PCM_NONBLOCK, config);
  }
  snd_config_delete(config);
  return error;
}

// Sets the format, which the plug layer can always provide unless the
// format itself is impossible (-EINVAL), and small periods where the device
// allows them.
int Configure(snd_pcm_t* pcm, const PcmFormat& format, snd_pcm_uframes_t& buffer,
              snd_pcm_uframes_t& period) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  int error = snd_pcm_hw_params_any(pcm, hw);
  if (error >= 0) error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (error >= 0) error = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
  if (error >= 0) error = snd_pcm_hw_params_set_channels(pcm, hw, format.channels);
  if (error >= 0) error = snd_pcm_hw_params_set_rate(pcm, hw, format.rate, 0);
  if (error < 0) return error;
  // Sizes the device cannot take are left to its own choice.
  unsigned bufferTime = Microseconds(timeline::kDeviceBuffer);
  unsigned periodTime = Microseconds(timeline::kPiece);
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
  if ((error = snd_pcm_hw_params(pcm, hw)) < 0) return error == -EINVAL ? -EIO : error;
  if ((error = snd_pcm_get_params(pcm, &buffer, &period)) < 0) return error;

  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  error = snd_pcm_sw_params_current(pcm, sw);
  if (error >= 0) error = snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  // Playback starts with the first write; capture with snd_pcm_start.
  if (error >= 0) error = snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
  if (error >= 0) error = snd_pcm_sw_params(pcm, sw);
  return error;
}

}  // namespace

bool FormatOf(const WAVEFORMATEX& wave, PcmFormat& format) {
  if (wave.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (wave.nChannels < 1 || wave.nChannels > 2) return false;
  if (wave.wBitsPerSample != 8 && wave.wBitsPerSample != 16) return false;
  if (wave.nBlockAlign != wave.nChannels * wave.wBitsPerSample / 8) return false;
  if (wave.nSamplesPerSec < 1000 || wave.nSamplesPerSec > 192000) return false;
  format.channels = wave.nChannels;
  format.rate = wave.nSamplesPerSec;
  format.bytesPerSample = wave.wBitsPerSample / 8;
  return true;
}

PcmStream::PcmStream(ErrorTexts& errors, SoundLevels& levels) : errors_(errors), levels_(levels) {}

PcmStream::~PcmStream() {
  stopThread();
  if (wakeFd_ >= 0) close(wakeFd_);
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
}

MMRESULT PcmStream::openDevice(const std::string& device, bool capture, const PcmFormat& format) {
  const char* what = capture ? "to open the recording device" : "to open the playback device";
  work_ = capture ? "to record" : "to play";
  format_ = format;
  int error = OpenPlug(device, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, pcm_);
  if (error < 0) {
    pcm_ = nullptr;
    return errors_.fromAlsa(error, what);
  }
  if ((error = Configure(pcm_, format, bufferFrames_, periodFrames_)) < 0) {
    return error == -EINVAL ? WAVERR_BADFORMAT : errors_.fromAlsa(error, what);
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return errors_.fromAlsa(-errno, what);
  pace_.start(format.rate, bufferFrames_, periodFrames_, StreamPace::Clock::now());
  thread_ = std::thread(&PcmStream::run, this);
  return MMSYSERR_NOERROR;
}

void PcmStream::stopThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake();
  thread_.join();
}

void PcmStream::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

MMRESULT PcmStream::fail(int error, const char* what) {
  if (fault_ == 0) fault_ = error;
  const MMRESULT result = errors_.fromAlsa(fault_, what);
  abandon();
  return result;
}

int PcmStream::recover(int error) {
  if (error == -ESTRPIPE) {
    // A device that cannot resume in place (-ENOSYS), or a plugin that
    // says it did but stays suspended, starts afresh.
    const int resumed = snd_pcm_resume(pcm_);
    if (resumed == -EAGAIN) return -EAGAIN;
    if (resumed == 0 && snd_pcm_state(pcm_) != SND_PCM_STATE_SUSPENDED) return 0;
  } else if (error != -EPIPE) {
    return error;
  }
  return snd_pcm_prepare(pcm_);
}

MMRESULT PcmStream::failedResult(const char* what) { return errors_.fromAlsa(fault_, what); }

void PcmStream::run() {
  std::vector<pollfd> fds;
  bool deviceWoke = false;  // the last wait ended with the device ready
  for (;;) {
    int bound = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      const auto now = StreamPace::Clock::now();
      if (fault_ == 0 && !pace_.held(now)) {
        const std::uint64_t before = moved_;
        serve();
        pace_.served(moved_ - before, deviceWoke, now);
      }
      fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
      if (fault_ == 0) {
        const StreamPace::Wait wait = pace_.next(deviceHasWork(), waitBound(), now);
        const int count = wait.onDevice ? snd_pcm_poll_descriptors_count(pcm_) : 0;
        if (count > 0) {
          fds.resize(1 + static_cast<std::size_t>(count));
          snd_pcm_poll_descriptors(pcm_, fds.data() + 1, static_cast<unsigned>(count));
        }
        bound = wait.boundMs;
      }
    }
    deviceWoke = false;
    if (poll(fds.data(), fds.size(), bound) < 0) {
      // A wait that cannot be made leaves the device unserved: a failure.
      const int error = errno;
      if (error == EINTR) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_ || fault_ != 0) return;  // nothing left to wait for
      fail(-error, work_);
      continue;
    }
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    }
    if (fds.size() > 1) {
      // Plugins clear their own wake-ups here.
      std::lock_guard<std::mutex> lock(mutex_);
      unsigned short revents = 0;
      if (!quit_ && fault_ == 0) {
        snd_pcm_poll_descriptors_revents(pcm_, fds.data() + 1,
                                         static_cast<unsigned>(fds.size() - 1), &revents);
      }
      deviceWoke = revents != 0;
    }
  }
}

}  // namespace platform::alsa
