// A test-only ALSA PCM plugin (pcm_type velmora_busy): a playback device
// that, like a hardware device, belongs to one opening at a time. While
// another opening holds it, in this or any other process, a non-blocking
// open answers -EBUSY at once, and a blocking one waits for it. It plays into nothing at its own
// clock (48 kHz, 16-bit stereo, as a codec would take it), so a program holding it runs at the pace
// of real hardware.
//
//   pcm.name { type velmora_busy lock "/path/of/a/lock/file" }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr unsigned kRate = 48000;

std::atomic<long> starts{0};
std::atomic<long> framesPlayed{0};  // over every start
std::atomic<long> framesBefore{0};  // by the starts before the latest one

struct Device {
  snd_pcm_ioplug_t io{};
  int lock = -1;
  int timer = -1;
  timespec started{};
  bool running = false;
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

int Start(snd_pcm_ioplug_t* io) {
  Device& device = DeviceOf(io);
  clock_gettime(CLOCK_MONOTONIC, &device.started);
  device.running = true;
  ++starts;
  framesBefore.store(framesPlayed.load());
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

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
  const Device& device = DeviceOf(io);
  if (!device.running) return 0;
  // Like hardware, it runs dry once it has played all that was written.
  const snd_pcm_uframes_t played = Played(device);
  if (played > io->appl_ptr) return -EPIPE;
  framesPlayed.store(framesBefore.load() + static_cast<long>(played));
  return static_cast<snd_pcm_sframes_t>(played % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t*, const snd_pcm_channel_area_t*, snd_pcm_uframes_t,
                           snd_pcm_uframes_t size) {
  return static_cast<snd_pcm_sframes_t>(size);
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
  close(device->lock);  // lets the next opening have the device
  delete device;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t callbacks{};
  callbacks.start = Start;
  callbacks.stop = Stop;
  callbacks.pointer = Pointer;
  callbacks.transfer = Transfer;
  callbacks.close = Close;
  callbacks.poll_revents = PollRevents;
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
  if (lockPath == nullptr || stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

  const int lock = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return -errno;
  if (flock(lock, (mode & SND_PCM_NONBLOCK) ? LOCK_EX | LOCK_NB : LOCK_EX) < 0) {
    close(lock);
    return -EBUSY;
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
  io.mmap_rw = 1;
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
  starts = 0;
  framesPlayed = 0;
  framesBefore = 0;
}
long velmora_busy_device_starts() { return starts.load(); }
// Frames played since the counts were reset.
long velmora_busy_device_frames_played() { return framesPlayed.load(); }

}  // extern "C"
