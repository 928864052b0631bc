/*
 * Runs recording and playback as two toggles over one memory block held in Module1. A click reads
 * the button's caption to choose start or stop. Starting changes the caption before the device is
 * opened, so the click after a failed start takes the stop path. Each start also disables the
 * other command's button until the matching stop enables it again.
 */
#include "wave/record_playback.h"

#include <QPushButton>

#include "app/Form2.h"
#include "app/Module1.h"
#include "wave/devices.h"
#include "wave/failure_message.h"

namespace {

// At one byte per sample, 65536 / 22050 is about 2.97 seconds.
constexpr DWORD kSoundBufferBytes = 65536;

void StartRecording() {
  Form2->cmdPlayback->setEnabled(false);
  Form2->cmdRecord->setText(QStringLiteral("&Stop"));

  MMRESULT result = OpenWaveInDevice();
  if (result != MMSYSERR_NOERROR) {
    ShowWaveInFailure("OpenWaveInDevice", result);
    return;
  }

  // The previous block must go before AllocateSoundBuffer overwrites its handle, the one used to
  // free it.
  if (Module1.IsBufferAllocated) GlobalFree(Module1.BufferHandles[0]);
  AllocateSoundBuffer();
  // A block that could not be had is reported where its preparation would
  // have failed; no header is handed on without memory behind it.
  if (Module1.WaveInHeaders[0].lpData == nullptr) {
    ShowWaveInFailure("waveInPrepareHeader", MMSYSERR_NOMEM);
    return;
  }

  result = waveInPrepareHeader(Module1.hWaveIn, &Module1.WaveInHeaders[0], SIZEOF_WAVEHDR);
  if (result != MMSYSERR_NOERROR) {
    ShowWaveInFailure("waveInPrepareHeader", result);
    return;
  }
  result = waveInAddBuffer(Module1.hWaveIn, &Module1.WaveInHeaders[0], SIZEOF_WAVEHDR);
  if (result != MMSYSERR_NOERROR) {
    ShowWaveInFailure("waveInAddBuffer", result);
    return;
  }
  // Set only after the buffer is queued; the next recording relies on it to free this block.
  Module1.IsBufferAllocated = True;
  Module1.IsRecording = True;
  waveInStart(Module1.hWaveIn);
}

// A buffer still being filled comes back done with what was recorded so far.
// The block stays for playback.
void StopRecording() {
  CloseWaveInDevice();
  Module1.IsRecording = False;
  Form2->cmdRecord->setText(QStringLiteral("&Record"));
  Form2->cmdPlayback->setEnabled(true);
}

// The whole block is played, whatever length the recording reached.
void StartPlayback() {
  Form2->cmdRecord->setEnabled(false);
  Form2->cmdPlayback->setText(QStringLiteral("&Stop"));

  MMRESULT result = OpenWaveOutDevice();
  if (result != MMSYSERR_NOERROR) {
    ShowWaveOutFailure("OpenWaveOutDevice", result);
    return;
  }
  result = waveOutPrepareHeader(Module1.hWaveOut, &Module1.WaveOutHeaders[0], SIZEOF_WAVEHDR);
  if (result != MMSYSERR_NOERROR) {
    ShowWaveOutFailure("waveOutPrepareHeader", result);
    return;
  }
  Module1.IsPlaying = True;
  result = waveOutWrite(Module1.hWaveOut, &Module1.WaveOutHeaders[0], SIZEOF_WAVEHDR);
  if (result != MMSYSERR_NOERROR) ShowWaveOutFailure("waveOutWrite", result);
}

void StopPlayback() {
  // The block is not freed here, so the same recording can be played again.
  CloseWaveOutDevice();
  Module1.IsPlaying = False;
  Form2->cmdPlayback->setText(QStringLiteral("&Playback"));
  Form2->cmdRecord->setEnabled(true);
}

}  // namespace

void AllocateSoundBuffer() {
  Module1.BufferHandles[0] = GlobalAlloc(GPTR, kSoundBufferBytes);
  // If no memory was had, the null pointer ends up in both headers, which is what StartRecording
  // tests for.
  char* block = static_cast<char*>(GlobalLock(Module1.BufferHandles[0]));
  for (WAVEHDR* header : {&Module1.WaveInHeaders[0], &Module1.WaveOutHeaders[0]}) {
    header->lpData = block;
    header->dwBufferLength = kSoundBufferBytes;
    // Clears prepared and done marks left from the previous block, so the header counts as new
    // when it is prepared.
    header->dwFlags = 0;
    header->dwLoops = 0;
  }
}

void cmdRecord_Click() {
  if (Form2->cmdRecord->text() == QStringLiteral("&Record")) {
    StartRecording();
  } else {
    StopRecording();
  }
}

void cmdPlayback_Click() {
  if (Form2->cmdPlayback->text() == QStringLiteral("&Playback")) {
    StartPlayback();
  } else {
    StopPlayback();
  }
}
