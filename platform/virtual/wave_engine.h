// The virtual card's wave devices at work: capture into queued input
// buffers from the card's signal, and playback of written output buffers
// into the record file, both at 22050 samples per second of card time.
//
// Time model. Sample n of the card covers card time [n, n+1) / 22050 s and
// is there once that interval is over. From waveInStart on, samples arrive
// continuously and go into the queued input buffers; with none queued the
// device keeps the latest of them for the next buffer, as every back end
// does (recording_headers.h). A device started afresh keeps nothing from
// before its start. An input buffer is done the moment its last byte
// arrived.
// A written output buffer starts where the lead puts it, as on every back
// end (playback_lead.h): when the one before it ends, or, written while the
// device has nothing to play (just opened or reset, or run dry), after a
// cushion of silence which, with the samples an input device holds for its
// next buffer (a loopback's next buffer continues this one), makes the lead
// (wave_timeline.h). So a loopback's delay is one buffer and the lead
// whatever the phase of the program's ticks, and comes back to that after
// the program was late. It is done when its last byte has played. The bytes played are appended to
// the record file before the buffer is marked done.
//
// So a program that queues its next input buffer and writes its output on
// a timer's tick, up to one tick late, loses no sound between buffers and
// plays them without a gap, as on the real sound servers.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/multimedia.h"
#include "platform/recording_headers.h"
#include "platform/virtual/card_thread.h"
#include "platform/virtual/signal.h"
#include "platform/virtual/wav_file.h"
#include "platform/wave_timeline.h"

namespace platform::virtualcard {

class WaveEngine {
 public:
  // The lead in samples: the cushion before output that starts from idle
  // and the samples an input holds for its next buffer make this much
  // together.
  static constexpr std::int64_t kLead = (kSampleRate * timeline::kLead.count() + 500) / 1000;
  // The most samples an input keeps while no buffer is queued.
  static constexpr std::int64_t kKeep = kSampleRate * timeline::kKeep.count() / 1000;

  // `report` receives a one-line message about a record file that cannot be
  // written; output is then dropped.
  WaveEngine(std::shared_ptr<Clock> clock, Signal signal,
             std::optional<std::filesystem::path> record,
             std::function<void(const std::string&)> report);

  // A buffer in an output's queue.
  struct Queued {
    WAVEHDR* header;
    DWORD done = 0;          // bytes played so far, or left out
    std::int64_t start = 0;  // the sample at which its first byte would play
  };
  // An open device; only the card's thread looks inside.
  struct Input {
    UINT device;
    bool capturing = false;
    std::int64_t position = 0;      // the next sample to arrive
    std::int64_t capturedFrom = 0;  // the first sample of this capture
    RecordingHeaders headers{1, kSampleRate};
  };
  struct Output {
    UINT device;
    std::deque<Queued> queue;
    // The latest samples played, slot = sample % size, for the meter.
    std::vector<std::pair<std::int64_t, std::uint8_t>> recent;
  };

  // MMSYSERR_ALLOCATED when the device is open already.
  MMRESULT openInput(UINT device, Input*& input);
  void closeInput(Input* input);
  void addBuffer(Input* input, WAVEHDR* header);
  void start(Input* input);
  // Ends capture; a buffer partly filled is handed back done with what it holds.
  void stop(Input* input);
  void reset(Input* input);
  bool hasQueuedBuffers(Input* input);

  MMRESULT openOutput(UINT device, Output*& output);
  void closeOutput(Output* output);
  void write(Output* output, WAVEHDR* header);
  void reset(Output* output);
  bool hasQueuedBuffers(Output* output);

  // Peak level, 0 to 1, of the last 50 ms captured by the input devices
  // (played by the output devices); 0 when none is capturing (playing).
  double inputPeak();
  double outputPeak();

 private:
  std::optional<std::chrono::microseconds> catchUp(std::chrono::microseconds now);
  // Does the work due by `now`; returns when more falls due.
  std::optional<std::chrono::microseconds> runTo(std::chrono::microseconds now);
  void capture(Input& input, std::int64_t upTo);
  void play(Output& output, std::int64_t upTo);
  void flushRecord();

  Signal signal_;
  std::vector<char> captured_;  // samples made for an input
  std::optional<std::filesystem::path> record_;
  std::function<void(const std::string&)> report_;
  std::list<Input> inputs_;
  std::list<Output> outputs_;
  std::chrono::microseconds nowTime_{0};  // card time at the last catch-up
  std::int64_t now_ = 0;                  // samples over by then
  std::vector<std::uint8_t> played_;      // bytes played since the last flush
  std::vector<WAVEHDR*> playedHeaders_;   // done once their bytes are flushed
  CardThread thread_;                     // last: runs over everything above
};

}  // namespace platform::virtualcard
