// The one interface every sound back end implements (the virtual card, the
// PulseAudio/PipeWire server, ...). The multimedia layer (multimedia.cpp)
// checks the caller's records, sizes and handles, keeps the handle tables
// and the header flags, and then calls in here with plain arguments. Nothing
// in this file names a sound library.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/multimedia.h"

namespace platform {

// Hands a header back to the program: WHDR_INQUEUE cleared, then WHDR_DONE
// set. The done bit comes last, so whoever sees it also sees the sound, the
// byte count and the cleared in-queue bit.
inline void MarkDone(WAVEHDR& header) {
  header.dwFlags.clear(WHDR_INQUEUE);
  header.dwFlags.set(WHDR_DONE);
}

// An open capture device. Headers handed in are prepared and marked
// WHDR_INQUEUE by the layer; the stream fills each one in queue order and,
// once it is full (or on reset), sets dwBytesRecorded, clears WHDR_INQUEUE
// and sets WHDR_DONE, on its own thread. It never calls into the program.
class WaveInStream {
 public:
  virtual ~WaveInStream() = default;  // stops all work on the headers first
  virtual MMRESULT addBuffer(WAVEHDR* header) = 0;
  virtual MMRESULT start() = 0;
  virtual MMRESULT stop() = 0;
  // Stops capture and marks every queued header done with what it holds.
  virtual MMRESULT reset() = 0;
  virtual bool hasQueuedBuffers() = 0;
  virtual MMRESULT caps(WAVEINCAPS& caps) = 0;
  // Asked before the layer marks a header prepared (unprepared); a result
  // other than 0 refuses the call.
  virtual MMRESULT prepare(WAVEHDR* /*header*/) { return MMSYSERR_NOERROR; }
  virtual MMRESULT unprepare(WAVEHDR* /*header*/) { return MMSYSERR_NOERROR; }
};

// An open playback device. Written headers play in order; each is marked
// done (WHDR_INQUEUE cleared, WHDR_DONE set) once it has been played.
class WaveOutStream {
 public:
  virtual ~WaveOutStream() = default;  // stops all work on the headers first
  virtual MMRESULT write(WAVEHDR* header) = 0;
  // Stops playback and marks every queued header done.
  virtual MMRESULT reset() = 0;
  virtual bool hasQueuedBuffers() = 0;
  virtual MMRESULT caps(WAVEOUTCAPS& caps) = 0;
  virtual MMRESULT prepare(WAVEHDR* /*header*/) { return MMSYSERR_NOERROR; }
  virtual MMRESULT unprepare(WAVEHDR* /*header*/) { return MMSYSERR_NOERROR; }
};

class Backend {
 public:
  virtual ~Backend() = default;

  // --- Mixer devices, addressed by device index 0 .. mixerCount()-1.
  virtual UINT mixerCount() = 0;
  // Asked when the program opens a mixer device; a result other than 0
  // refuses the open.
  virtual MMRESULT openMixer(UINT /*device*/) { return MMSYSERR_NOERROR; }
  virtual MMRESULT mixerCaps(UINT device, MIXERCAPS& caps) = 0;
  // `query` is MIXER_GETLINEINFOF_DESTINATION (line.dwDestination set),
  // _SOURCE (dwDestination and dwSource set) or _LINEID (dwLineID set). The
  // back end fills every other field; cbStruct is left as it is.
  virtual MMRESULT lineInfo(UINT device, DWORD query, MIXERLINE& line) = 0;
  // All controls of the line, in the device's order. `controls.size()` is
  // the caller's cControls, which must equal the line's control count.
  virtual MMRESULT lineControls(UINT device, DWORD lineId, std::span<MIXERCONTROL> controls) = 0;
  // Value access. `channels` 1 addresses the control as uniform (a read
  // gives channel 0, a write sets every channel); otherwise it must be the
  // line's channel count. `items` is the caller's cMultipleItems. Entries
  // are channel-major: entry = channel * max(items, 1) + item, and
  // `values.size()` is channels * max(items, 1).
  virtual MMRESULT getControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                    std::span<LONG> values) = 0;
  virtual MMRESULT getControlListText(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                      std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) = 0;
  virtual MMRESULT setControlValues(UINT device, DWORD controlId, DWORD channels, DWORD items,
                                    std::span<const LONG> values) = 0;

  // --- Wave devices, addressed by index; the layer maps WAVE_MAPPER to 0.
  virtual UINT waveInCount() = 0;
  virtual UINT waveOutCount() = 0;
  virtual MMRESULT waveInCaps(UINT device, WAVEINCAPS& caps) = 0;
  virtual MMRESULT waveOutCaps(UINT device, WAVEOUTCAPS& caps) = 0;
  // MMSYSERR_ALLOCATED (4) when the device is busy.
  virtual MMRESULT openWaveIn(UINT device, const WAVEFORMATEX& format,
                              std::unique_ptr<WaveInStream>& stream) = 0;
  virtual MMRESULT openWaveOut(UINT device, const WAVEFORMATEX& format,
                               std::unique_ptr<WaveOutStream>& stream) = 0;

  // Called at each tick of the program's timer, before it looks at its
  // headers and meters: a back end may leave what its streams receive to
  // be read then, instead of waking for every piece of it.
  virtual void catchUp() {}

  // The back end's own words for a code it returned (what the sound server
  // said, for instance); empty to use the layer's standard text.
  virtual std::string errorText(MMRESULT /*code*/) { return {}; }
};

}  // namespace platform
