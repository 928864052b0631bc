/*
 * Presents one open device of the WaveEngine as a wave stream, with injected faults in front.
 * Calls that return a result first look for a fault under the multimedia function's name and this
 * device; if there is one, it is returned and the engine is not touched. Otherwise the engine does
 * the work and the call reports success. A stream's life spans the device's open time: it receives
 * a device already opened and closes it in its destructor.
 */
#include "platform/virtual/wave_streams.h"

namespace platform::virtualcard {

namespace {

// Takes over closing `input`, so one opened input belongs to one stream; a second stream over it
// would be left with a dangling pointer.
class VirtualWaveIn : public WaveInStream {
 public:
  VirtualWaveIn(std::shared_ptr<WaveEngine> engine, WaveEngine::Input* input, UINT device,
                const WAVEINCAPS& caps, SharedFaults faults)
      : engine_(std::move(engine)),
        input_(input),
        device_(device),
        caps_(caps),
        faults_(std::move(faults)) {}

  // Once closed, the card's thread no longer touches the headers still queued.
  ~VirtualWaveIn() override { engine_->closeInput(input_); }

  // After a fault the header has not joined the queue, so the engine will not mark it done.
  MMRESULT addBuffer(WAVEHDR* header) override {
    if (auto result = fault("waveInAddBuffer")) return *result;
    engine_->addBuffer(input_, header);
    return MMSYSERR_NOERROR;
  }
  MMRESULT start() override {
    if (auto result = fault("waveInStart")) return *result;
    engine_->start(input_);
    return MMSYSERR_NOERROR;
  }
  MMRESULT stop() override {
    if (auto result = fault("waveInStop")) return *result;
    engine_->stop(input_);
    return MMSYSERR_NOERROR;
  }
  // Hands back all queued buffers, where stop hands back just a partly filled one. A fault leaves
  // capture running and the queue as it was.
  MMRESULT reset() override {
    if (auto result = fault("waveInReset")) return *result;
    engine_->reset(input_);
    return MMSYSERR_NOERROR;
  }
  bool hasQueuedBuffers() override { return engine_->hasQueuedBuffers(input_); }
  // The engine needs no preparation of headers, so without a fault this is 0, MMSYSERR_NOERROR,
  // and the header is ignored.
  MMRESULT prepare(WAVEHDR*) override { return fault("waveInPrepareHeader").value_or(0); }
  MMRESULT unprepare(WAVEHDR*) override { return fault("waveInUnprepareHeader").value_or(0); }
  MMRESULT caps(WAVEINCAPS& caps) override {
    if (auto result = fault("waveInGetDevCapsA")) return *result;
    caps = caps_;
    return MMSYSERR_NOERROR;
  }

 private:
  std::optional<MMRESULT> fault(std::string_view call) const {
    // Only the device is given, as these calls concern no mixer destination, source or control.
    return FindFault(*faults_, call, CallScope{.device = device_});
  }

  // Shared ownership keeps the engine alive until the destructor has closed the device.
  std::shared_ptr<WaveEngine> engine_;
  // Points into the engine's std::list, where opening or closing other devices does not move it.
  WaveEngine::Input* input_;
  UINT device_;
  WAVEINCAPS caps_;
  SharedFaults faults_;
};

class VirtualWaveOut : public WaveOutStream {
 public:
  VirtualWaveOut(std::shared_ptr<WaveEngine> engine, WaveEngine::Output* output, UINT device,
                 const WAVEOUTCAPS& caps, SharedFaults faults)
      : engine_(std::move(engine)),
        output_(output),
        device_(device),
        caps_(caps),
        faults_(std::move(faults)) {}

  // Removes the output together with its queue; buffers still waiting are not marked done, as
  // reset would do.
  ~VirtualWaveOut() override { engine_->closeOutput(output_); }

  // The engine queues the pointer itself and reads the sound as card time passes, so header and
  // data must stay valid until the buffer is done or the stream is closed.
  MMRESULT write(WAVEHDR* header) override {
    if (auto result = fault("waveOutWrite")) return *result;
    engine_->write(output_, header);
    return MMSYSERR_NOERROR;
  }
  MMRESULT reset() override {
    if (auto result = fault("waveOutReset")) return *result;
    engine_->reset(output_);
    return MMSYSERR_NOERROR;
  }
  bool hasQueuedBuffers() override { return engine_->hasQueuedBuffers(output_); }
  MMRESULT prepare(WAVEHDR*) override { return fault("waveOutPrepareHeader").value_or(0); }
  MMRESULT unprepare(WAVEHDR*) override { return fault("waveOutUnprepareHeader").value_or(0); }
  MMRESULT caps(WAVEOUTCAPS& caps) override {
    if (auto result = fault("waveOutGetDevCapsA")) return *result;
    caps = caps_;
    return MMSYSERR_NOERROR;
  }

 private:
  std::optional<MMRESULT> fault(std::string_view call) const {
    return FindFault(*faults_, call, CallScope{.device = device_});
  }

  std::shared_ptr<WaveEngine> engine_;
  WaveEngine::Output* output_;
  UINT device_;
  WAVEOUTCAPS caps_;
  SharedFaults faults_;
};

}  // namespace

// `input` must come from openInput of this same `engine`, since the stream hands it back there to
// be closed.
std::unique_ptr<WaveInStream> MakeWaveInStream(std::shared_ptr<WaveEngine> engine,
                                               WaveEngine::Input* input, UINT device,
                                               const WAVEINCAPS& caps, SharedFaults faults) {
  return std::make_unique<VirtualWaveIn>(std::move(engine), input, device, caps, std::move(faults));
}

std::unique_ptr<WaveOutStream> MakeWaveOutStream(std::shared_ptr<WaveEngine> engine,
                                                 WaveEngine::Output* output, UINT device,
                                                 const WAVEOUTCAPS& caps, SharedFaults faults) {
  return std::make_unique<VirtualWaveOut>(std::move(engine), output, device, caps,
                                          std::move(faults));
}

}  // namespace platform::virtualcard
