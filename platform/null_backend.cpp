/*
 * Reports zero mixers and wave devices, refuses each request and keeps no state, so its calls may
 * come in any order. As the counts are zero, no device id can be valid, and the queries and
 * control calls answer MMSYSERR_BADDEVICEID without touching the caller's records.
 */
#include "platform/null_backend.h"

namespace platform {
namespace {

class NullBackend final : public Backend {
 public:
  UINT mixerCount() override { return 0; }
  MMRESULT mixerCaps(UINT, MIXERCAPS&) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT lineInfo(UINT, DWORD, MIXERLINE&) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT lineControls(UINT, DWORD, std::span<MIXERCONTROL>) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT getControlValues(UINT, DWORD, DWORD, DWORD, std::span<LONG>) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT getControlListText(UINT, DWORD, DWORD, DWORD,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT>) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT setControlValues(UINT, DWORD, DWORD, DWORD, std::span<const LONG>) override {
    return MMSYSERR_BADDEVICEID;
  }
  UINT waveInCount() override { return 0; }
  UINT waveOutCount() override { return 0; }
  MMRESULT waveInCaps(UINT, WAVEINCAPS&) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT waveOutCaps(UINT, WAVEOUTCAPS&) override { return MMSYSERR_BADDEVICEID; }
  // Opening, for recording or playback, fails with MMSYSERR_NODRIVER instead, and the stream
  // pointer keeps whatever the caller had in it.
  MMRESULT openWaveIn(UINT, const WAVEFORMATEX&, std::unique_ptr<WaveInStream>&) override {
    return MMSYSERR_NODRIVER;
  }
  MMRESULT openWaveOut(UINT, const WAVEFORMATEX&, std::unique_ptr<WaveOutStream>&) override {
    return MMSYSERR_NODRIVER;
  }
};

}  // namespace

std::unique_ptr<Backend> CreateNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace platform
