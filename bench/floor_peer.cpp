// The floor the program's CPU is measured against: the least a program must
// do to run this utility's loopback test. A window with two level bars,
// painted at each tick of a 20 Hz timer, and the microphone read and played
// straight back through the same library the program uses on that sound
// system: libpulse, or alsa-lib when VELMORA_AUDIO is "alsa:<device>". The
// sound is in the program's format, 8-bit mono at 22,050 Hz, in pieces of
// 50 ms, one a tick, so that the sound wakes it no more often than the
// timer does. No mixer, no report, no buffers of the program's own:
// whatever the program spends beyond this is its own cost. Runs until it is
// killed.
#include <alsa/asoundlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kRate = 22050;
constexpr std::size_t kPiece = kRate / 20;  // 50 ms, a byte a sample
constexpr int kFullScale = 128;

// The loudest sample of the last piece recorded and played, 0 to 128.
std::atomic<int> recordedPeak{0};
std::atomic<int> playedPeak{0};

int PeakOf(const std::vector<unsigned char>& piece) {
  int peak = 0;
  for (unsigned char sample : piece) peak = std::max(peak, std::abs(int{sample} - 128));
  return peak;
}

// The loopback through a sound server, as long as it lasts.
void LoopThroughServer() {
  const pa_sample_spec spec{PA_SAMPLE_U8, kRate, 1};
  pa_buffer_attr recording{};
  recording.maxlength = static_cast<std::uint32_t>(-1);
  recording.fragsize = kPiece;
  pa_buffer_attr playback{};
  playback.maxlength = static_cast<std::uint32_t>(-1);
  playback.tlength = 3 * kPiece;
  playback.prebuf = static_cast<std::uint32_t>(-1);
  playback.minreq = kPiece;
  int error = 0;
  pa_simple* in = pa_simple_new(nullptr, "Velmora floor", PA_STREAM_RECORD, nullptr, "microphone",
                                &spec, nullptr, &recording, &error);
  pa_simple* out = in == nullptr
                       ? nullptr
                       : pa_simple_new(nullptr, "Velmora floor", PA_STREAM_PLAYBACK, nullptr,
                                       "loopback", &spec, nullptr, &playback, &error);
  std::vector<unsigned char> piece(kPiece);
  while (out != nullptr && pa_simple_read(in, piece.data(), piece.size(), &error) == 0) {
    recordedPeak.store(PeakOf(piece));
    if (pa_simple_write(out, piece.data(), piece.size(), &error) < 0) break;
    playedPeak.store(PeakOf(piece));
  }
  std::fprintf(stderr, "floor: the sound server: %s\n", pa_strerror(error));
  if (out != nullptr) pa_simple_free(out);
  if (in != nullptr) pa_simple_free(in);
}

snd_pcm_t* OpenPcm(const std::string& device, snd_pcm_stream_t direction) {
  snd_pcm_t* pcm = nullptr;
  int error = snd_pcm_open(&pcm, device.c_str(), direction, 0);
  if (error == 0) {
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                               3 * 50'000);
  }
  if (error < 0) {
    std::fprintf(stderr, "floor: %s: %s\n", device.c_str(), snd_strerror(error));
    if (pcm != nullptr) snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// The loopback through an ALSA device, as long as it lasts.
void LoopThroughAlsa(const std::string& device) {
  snd_pcm_t* in = OpenPcm(device, SND_PCM_STREAM_CAPTURE);
  snd_pcm_t* out = in == nullptr ? nullptr : OpenPcm(device, SND_PCM_STREAM_PLAYBACK);
  std::vector<unsigned char> piece(kPiece);
  // A floor whose loopback stopped would cost less than one that runs: it
  // says so, for the bench's log.
  while (out != nullptr) {
    snd_pcm_sframes_t frames = snd_pcm_readi(in, piece.data(), kPiece);
    if (frames < 0 && snd_pcm_recover(in, static_cast<int>(frames), 1) < 0) {
      std::fprintf(stderr, "floor: the recording stopped: %s\n",
                   snd_strerror(static_cast<int>(frames)));
      break;
    }
    if (frames <= 0) continue;
    recordedPeak.store(PeakOf(piece));
    frames = snd_pcm_writei(out, piece.data(), static_cast<snd_pcm_uframes_t>(frames));
    if (frames < 0 && snd_pcm_recover(out, static_cast<int>(frames), 1) < 0) {
      std::fprintf(stderr, "floor: the playback stopped: %s\n",
                   snd_strerror(static_cast<int>(frames)));
      break;
    }
    playedPeak.store(PeakOf(piece));
  }
  if (out != nullptr) snd_pcm_close(out);
  if (in != nullptr) snd_pcm_close(in);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Velmora floor");
  auto* layout = new QVBoxLayout(&window);
  auto* input = new QProgressBar;
  auto* output = new QProgressBar;
  for (QProgressBar* bar : {input, output}) {
    bar->setRange(0, kFullScale);
    bar->setTextVisible(false);
    layout->addWidget(bar);
  }
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    input->setValue(recordedPeak.load());
    output->setValue(playedPeak.load());
  });
  tick.start(50);
  window.show();

  const char* audio = std::getenv("VELMORA_AUDIO");
  const std::string chosen = audio != nullptr ? audio : "";
  std::thread sound;
  if (chosen.rfind("alsa:", 0) == 0) {
    sound = std::thread([device = chosen.substr(5)] { LoopThroughAlsa(device); });
  } else {
    sound = std::thread(LoopThroughServer);
  }
  sound.detach();  // it ends with the process
  return app.exec();
}
