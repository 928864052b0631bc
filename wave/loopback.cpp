#include "wave/loopback.h"

#include <QPushButton>
#include <QTimer>
#include <string>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/level_meter.h"
#include "app/startup.h"
#include "platform/toolkit/toolkit.h"
#include "wave/devices.h"
#include "wave/failure_message.h"

namespace {

constexpr DWORD kLoopbackBufferBytes = 8192;

// Block i is shared in place by input header i and output header i, so the
// output plays exactly the bytes the input recorded, without a copy.
void AllocateLoopbackBuffers() {
  for (int i = 0; i < 2; ++i) {
    Module1.BufferHandles[i] = GlobalAlloc(GPTR, kLoopbackBufferBytes);
    char* block = static_cast<char*>(GlobalLock(Module1.BufferHandles[i]));
    for (WAVEHDR* header : {&Module1.WaveInHeaders[i], &Module1.WaveOutHeaders[i]}) {
      header->lpData = block;
      header->dwBufferLength = kLoopbackBufferBytes;
      header->dwFlags = 0;
      header->dwLoops = 0;
    }
  }
}

// Keeps the result in LastResult, where the shared state records it.
MMRESULT StoreResult(MMRESULT result) {
  Module1.LastResult = static_cast<std::int32_t>(result);
  return result;
}

}  // namespace

void cmdTest_Click() {
  if (Form2->cmdTest->text() == QStringLiteral("Start &Test")) {
    Form2->cmdTest->setText(QStringLiteral("&Stop Test"));
    StartLoopbackTest();
    Form2->Timer1->start();
  } else {
    Form2->cmdTest->setText(QStringLiteral("Start &Test"));
    Form2->Timer1->stop();
    Form2->ProgressBar1->setValue(0);
    Form2->ProgressBar2->setValue(0);
    // After a failed start or the fall-back to half-duplex the devices and
    // buffers are not the test's to release.
    if (Module1.IsLoopbackRunning) StopLoopbackTest();
  }
}

void StartLoopbackTest() {
  if (Module1.IsLoopbackRunning) return;

  Module1.LastResult = static_cast<std::int32_t>(waveInGetNumDevs());
  if (Module1.IsDebug) platform::MsgBox("WaveIn Devices: " + std::to_string(Module1.LastResult));
  Module1.LastResult = static_cast<std::int32_t>(waveOutGetNumDevs());
  if (Module1.IsDebug) platform::MsgBox("WaveOut Devices: " + std::to_string(Module1.LastResult));

  FillVoiceFormat(Module1.OutputFormat);
  FillVoiceFormat(Module1.InputFormat);
  AllocateLoopbackBuffers();

  MMRESULT result = StoreResult(
      waveInOpen(&Module1.hWaveIn, WAVE_MAPPER, &Module1.InputFormat, 0, 0, CALLBACK_NULL));
  if (Module1.IsDebug) ShowWaveInHandle();
  if (result != MMSYSERR_NOERROR) {
    ShowWaveInOpenFailure(result);
    return;
  }
  if (Module1.IsDebug) StoreResult(WriteWaveInCapsReport());

  result = StoreResult(
      waveOutOpen(&Module1.hWaveOut, WAVE_MAPPER, &Module1.OutputFormat, 0, 0, CALLBACK_NULL));
  if (Module1.IsDebug) ShowWaveOutHandle();
  if (result == MMSYSERR_ALLOCATED) {
    // Another program holds the speakers: record, then play back, instead.
    CloseWaveInDevice();
    ShowHalfDuplexControls();
    Module1.IsHalfDuplex = True;
    return;
  }
  if (result != MMSYSERR_NOERROR) {
    ShowWaveOutOpenFailure(result);
    return;
  }
  if (Module1.IsDebug) StoreResult(WriteWaveOutCapsReport());

  // A failure here is reported and the start goes on.
  for (int i = 0; i < 2; ++i) {
    result = StoreResult(
        waveInPrepareHeader(Module1.hWaveIn, &Module1.WaveInHeaders[i], SIZEOF_WAVEHDR));
    if (result != MMSYSERR_NOERROR) ShowWaveInFailure("waveInPrepareHeader", result);
    result = StoreResult(
        waveOutPrepareHeader(Module1.hWaveOut, &Module1.WaveOutHeaders[i], SIZEOF_WAVEHDR));
    if (result != MMSYSERR_NOERROR) ShowWaveOutFailure("waveOutPrepareHeader", result);
  }

  // Only input header 0 is queued; the tick queues each next one.
  result = StoreResult(waveInAddBuffer(Module1.hWaveIn, &Module1.WaveInHeaders[0], SIZEOF_WAVEHDR));
  if (result != MMSYSERR_NOERROR) ShowWaveInFailure("waveInAddBuffer", result);

  Module1.LoopbackIndex = 0;
  StoreResult(waveInStart(Module1.hWaveIn));
  Module1.IsLoopbackRunning = True;
}

void StopLoopbackTest() {
  Module1.IsLoopbackRunning = False;

  waveInReset(Module1.hWaveIn);
  waveInStop(Module1.hWaveIn);
  for (WAVEHDR& header : Module1.WaveInHeaders) {
    waveInUnprepareHeader(Module1.hWaveIn, &header, SIZEOF_WAVEHDR);
  }
  waveInClose(Module1.hWaveIn);

  // Each block is released only once both of its headers are unprepared.
  waveOutReset(Module1.hWaveOut);
  for (int i = 0; i < 2; ++i) {
    waveOutUnprepareHeader(Module1.hWaveOut, &Module1.WaveOutHeaders[i], SIZEOF_WAVEHDR);
    GlobalFree(Module1.BufferHandles[i]);
  }
  waveOutClose(Module1.hWaveOut);
}
