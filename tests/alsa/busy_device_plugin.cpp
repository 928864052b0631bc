// A test-only ALSA PCM plugin (pcm_type velmora_busy): a device clocked
// like hardware (48 kHz, 16-bit stereo, as a codec would take it). It plays
// into nothing and records a 440 Hz tone at half scale, each at its own
// clock, so a program using it runs at the pace of real hardware. Given a
// lock file, its playback side belongs to one opening at a time, as a
// hardware device does: while another opening holds it, in this or any
// other process, a non-blocking open answers -EBUSY at once, and a blocking
// one waits for it.
//
//   pcm.name { type velmora_busy lock "/path/of/a/lock/file" }  # playback only
//   pcm.name { type velmora_busy }                              # both directions
//
// The tests bring on a device's events at will (velmora_busy_device_inject):
// an xrun, a suspend (the device then resumes only by being prepared
// again, as hardware without resume support does), an unplug, after which
// the device is gone, or descriptors that poll() cannot wait on.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr unsigned kRate = 48000;

std::atomic<long> starts{0};
std::atomic<long> framesPlayed{0};    // over every start
std::atomic<long> framesBefore{0};    // by the starts before the latest one
std::atomic<long> ranDry{0};          // playback starts after it ran dry by itself
std::atomic<long> silenceAtStart{0};  // frames of silence first in line at the latest start

// The events the tests can bring on; one waits per direction, for the first
// look at that direction's clock once the program has handed over (or
// taken) so many frames.
enum Event : int { kNone = 0, kXrun = 1, kSuspend = 2, kUnplug = 3, kPollFailure = 4 };
std::atomic<int> pending[2] = {kNone, kNone};  // by snd_pcm_stream_t
std::atomic<unsigned long> pendingAfter[2] = {0, 0};

bool Take(const snd_pcm_ioplug_t* io, Event event) {
  if (io->appl_ptr < pendingAfter[io->stream].load()) return false;
  int wanted = event;
  return pending[io->stream].compare_exchange_strong(wanted, kNone);
}

struct Device {
  snd_pcm_ioplug_t io{};
  int lock = -1;
  int timer = -1;
  timespec started{};
  bool running = false;
  bool pollFails = false;
  bool dried = false;                // playback ran dry by itself, and was not started since
  unsigned long long toneFrame = 0;  // the next recorded frame's place in the tone
};

Device& DeviceOf(snd_pcm_ioplug_t* io) { return *static_cast<Device*>(io->private_data); }

// Frames played since the start, by the clock.
snd_pcm_uframes_t Played(const Device& device) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long nanoseconds =
      (now.tv_sec - device.started.tv_sec) * 1000000000LL + (now.tv_nsec - device.started.tv_nsec);
  return static_cast<snd_pcm_uframes_t>(nanoseconds * kRate / 1000000000LL);
}

// Frames of silence (every sample 0) at the front of what a playback device
// holds: what it is about to play first.
long SilenceInFront(snd_pcm_ioplug_t* io) {
  const snd_pcm_channel_area_t* areas = snd_pcm_ioplug_mmap_areas(io);
  const snd_pcm_uframes_t held = std::min<snd_pcm_uframes_t>(
      snd_pcm_ioplug_hw_avail(io, io->hw_ptr, io->appl_ptr), io->buffer_size);
  for (snd_pcm_uframes_t frame = 0; frame < held; ++frame) {
    const snd_pcm_uframes_t at = (io->hw_ptr + frame) % io->buffer_size;
    for (unsigned channel = 0; channel < io->channels; ++channel) {
      const snd_pcm_channel_area_t& area = areas[channel];
      const auto* sample = reinterpret_cast<const std::int16_t*>(
          static_cast<const char*>(area.addr) + (area.first + at * area.step) / 8);
      if (*sample != 0) return static_cast<long>(frame);
    }
  }
  return static_cast<long>(held);
}

int Start(snd_pcm_ioplug_t* io) {
  Device& device = DeviceOf(io);
  clock_gettime(CLOCK_MONOTONIC, &device.started);
  device.running = true;
  if (io->stream == SND_PCM_STREAM_PLAYBACK) {
    ++starts;
    if (device.dried) ++ranDry;
    device.dried = false;
    silenceAtStart.store(SilenceInFront(io));
    framesBefore.store(framesPlayed.load());
  }
  const long period = static_cast<long>(io->period_size * 1000000000ULL / kRate);
  itimerspec tick{};
  tick.it_interval.tv_nsec = period;
  tick.it_value.tv_nsec = period;
  return timerfd_settime(device.timer, 0, &tick, nullptr) < 0 ? -errno : 0;
}

int Stop(snd_pcm_ioplug_t* io) {
  DeviceOf(io).running = false;
  const itimerspec off{};
  timerfd_settime(DeviceOf(io).timer, 0, &off, nullptr);
  return 0;
}

// A device prepared again stands still until it is started.
int Prepare(snd_pcm_ioplug_t* io) { return Stop(io); }

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
  Device& device = DeviceOf(io);
  if (!device.running) return 0;
  if (Take(io, kXrun)) {
    Stop(io);
    return -EPIPE;
  }
  if (Take(io, kSuspend)) {
    Stop(io);
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_SUSPENDED);
    return static_cast<snd_pcm_sframes_t>(io->hw_ptr % io->buffer_size);
  }
  if (Take(io, kUnplug)) {
    Stop(io);
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
    return static_cast<snd_pcm_sframes_t>(io->hw_ptr % io->buffer_size);
  }
  const snd_pcm_uframes_t clock = Played(device);
  if (io->stream == SND_PCM_STREAM_CAPTURE) {
    // Like hardware, it overruns once its buffer is full of unread sound.
    if (clock > io->appl_ptr + io->buffer_size) {
      Stop(io);
      return -EPIPE;
    }
    return static_cast<snd_pcm_sframes_t>(clock % io->buffer_size);
  }
  // Like hardware, it runs dry once it has played all that was written.
  if (clock > io->appl_ptr) {
    device.dried = true;
    Stop(io);
    return -EPIPE;
  }
  framesPlayed.store(framesBefore.load() + static_cast<long>(clock));
  return static_cast<snd_pcm_sframes_t>(clock % io->buffer_size);
}

// Playback plays into nothing; recording fills in the tone.
snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  if (io->stream == SND_PCM_STREAM_PLAYBACK) return static_cast<snd_pcm_sframes_t>(size);
  Device& device = DeviceOf(io);
  for (snd_pcm_uframes_t i = 0; i < size; ++i, ++device.toneFrame) {
    const double phase = 2.0 * M_PI * 440.0 * static_cast<double>(device.toneFrame % kRate) / kRate;
    const auto sample = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(phase)));
    for (unsigned channel = 0; channel < io->channels; ++channel) {
      const snd_pcm_channel_area_t& area = areas[channel];
      char* at = static_cast<char*>(area.addr) + (area.first + (offset + i) * area.step) / 8;
      std::memcpy(at, &sample, sizeof sample);
    }
  }
  return static_cast<snd_pcm_sframes_t>(size);
}

// Normally the clock's one descriptor. Once a poll failure is brought on,
// more descriptors than the process may have open: poll() refuses them.
int PollCount(snd_pcm_ioplug_t* io) {
  Device& device = DeviceOf(io);
  if (Take(io, kPollFailure)) device.pollFails = true;
  if (!device.pollFails) return 1;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<int>(limit.rlim_cur) + 1;
}

int PollDescriptors(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned count) {
  for (unsigned i = 0; i < count; ++i) fds[i] = pollfd{DeviceOf(io).timer, POLLIN, 0};
  return static_cast<int>(count);
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned count, unsigned short* revents) {
  std::uint64_t ticks = 0;
  [[maybe_unused]] const ssize_t got = read(DeviceOf(io).timer, &ticks, sizeof ticks);
  *revents = count > 0 && (fds[0].revents & POLLIN) ? POLLOUT : 0;
  return 0;
}

int Close(snd_pcm_ioplug_t* io) {
  Device* device = &DeviceOf(io);
  close(device->timer);
  if (device->lock >= 0) close(device->lock);  // lets the next opening have the device
  delete device;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t callbacks{};
  callbacks.start = Start;
  callbacks.stop = Stop;
  callbacks.prepare = Prepare;
  callbacks.pointer = Pointer;
  callbacks.transfer = Transfer;
  callbacks.close = Close;
  callbacks.poll_revents = PollRevents;
  callbacks.poll_descriptors_count = PollCount;
  callbacks.poll_descriptors = PollDescriptors;
  return callbacks;
}();

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(velmora_busy) {
  (void)root;
  const char* lockPath = nullptr;
  snd_config_iterator_t i;
  snd_config_iterator_t next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* node = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(node, &id) < 0) continue;
    if (std::strcmp(id, "lock") == 0) snd_config_get_string(node, &lockPath);
  }
  int lock = -1;
  if (lockPath != nullptr) {
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    lock = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return -errno;
    if (flock(lock, (mode & SND_PCM_NONBLOCK) ? LOCK_EX | LOCK_NB : LOCK_EX) < 0) {
      close(lock);
      return -EBUSY;
    }
  }
  auto* device = new Device;
  device->lock = lock;
  device->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  snd_pcm_ioplug_t& io = device->io;
  io.version = SND_PCM_IOPLUG_VERSION;
  io.name = "Velmora busy test device";
  io.callback = &kCallbacks;
  io.private_data = device;
  io.poll_fd = device->timer;
  io.poll_events = POLLIN;
  // Recording is handed over through transfer(), which fills in the tone.
  io.mmap_rw = stream == SND_PCM_STREAM_PLAYBACK ? 1 : 0;
  int error = snd_pcm_ioplug_create(&io, name, stream, mode);
  if (error < 0) {
    Close(&io);
    return error;
  }
  // The plug layer's converters reach their slave through mmap.
  const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
  const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
  if ((error = snd_pcm_ioplug_set_param_list(&io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
      (error = snd_pcm_ioplug_set_param_list(&io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
      (error = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2)) < 0 ||
      (error = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_RATE, kRate, kRate)) < 0 ||
      (error = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256,
                                               64 * 1024)) < 0 ||
      (error = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
      (error = snd_pcm_ioplug_set_param_minmax(&io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 512,
                                               1024 * 1024)) < 0) {
    snd_pcm_ioplug_delete(&io);
    return error;
  }
  *pcmp = io.pcm;
  return 0;
}
SND_PCM_PLUGIN_SYMBOL(velmora_busy)

// --- The tests' side.

void velmora_busy_device_reset_counts() {
  pending[0] = pending[1] = kNone;
  starts = 0;
  ranDry = 0;
  framesPlayed = 0;
  framesBefore = 0;
  silenceAtStart = 0;
}
long velmora_busy_device_starts() { return starts.load(); }
// Playback starts after it ran dry by itself (the program was late), not
// after an event brought on.
long velmora_busy_device_ran_dry() { return ranDry.load(); }
// Frames played since the counts were reset.
long velmora_busy_device_frames_played() { return framesPlayed.load(); }
// Frames of silence the playback device held in front at its latest start.
long velmora_busy_device_silence_at_start() { return silenceAtStart.load(); }
// Brings on an event (1 xrun, 2 suspend, 3 unplug, 4 poll failure) at the
// first look at the clock of a device of that direction (0 playback,
// 1 capture) once `after` frames were handed over or taken since its start.
void velmora_busy_device_inject(int capture, int event, unsigned long after) {
  const snd_pcm_stream_t stream = capture != 0 ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
  pendingAfter[stream].store(after);
  pending[stream].store(event);
}
// Whether that event is still waiting.
bool velmora_busy_device_pending(int capture) {
  return pending[capture != 0 ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK].load() != kNone;
}

}  // extern "C"
